#include "core/snippets/SnippetItems.h"

#include "core/ClipData.h"
#include "core/snippets/SNDataProvider.h"

SNDataFolder::SNDataFolder() : SNDataBase(SNT_FOLDER) {}
SNDataText::SNDataText() : SNDataBase(SNT_TEXT) {}
SNDataRTF::SNDataRTF() : SNDataBase(SNT_RTF) {}
SNDataClip::SNDataClip() : SNDataBase(SNT_CLIP), clip(std::make_shared<MCContentDataBase>()) {}

SNDataPtr CreateSnippetData(int32_t type)
{
    switch (type) {
    case SNT_FOLDER:
        return std::make_shared<SNDataFolder>();
    case SNT_RTF:
        return std::make_shared<SNDataRTF>();
    case SNT_TEXT:
        return std::make_shared<SNDataText>();
    case SNT_CLIP:
        return std::make_shared<SNDataClip>();
    default:
        return std::make_shared<SNDataBase>(type);
    }
}
