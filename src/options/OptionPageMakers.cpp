// The pages of the options dialog by page id. Where a page sits in the
// tree, when it may refuse an OK and when it saves is decided by the page
// table (core/options/OptionPageOrder.cpp); a new page adds one line here.

#include "options/COPAdvanced.h"
#include "options/COPFApplicationList.h"
#include "options/COPFProblemFormats.h"
#include "options/COPGeneral.h"
#include "options/COPHotKeys.h"
#include "options/COPInterface.h"
#include "options/COPMouse.h"
#include "options/COPPaste.h"
#include "options/COPPreviewTooltip.h"
#include "options/COptionsDlg.h"

namespace {

template <class Page>
OptionPageMaker Make()
{
    return [](wxWindow* parent, int id, OptionsHost& host) -> OptionPageProtocol* {
        return new Page(parent, id, host);
    };
}

OptionPageMaker Folder()
{
    return [](wxWindow* parent, int id, OptionsHost&) -> OptionPageProtocol* { return new COPDummyFolder(parent, id); };
}

} // namespace

std::map<std::string, OptionPageMaker> DefaultOptionPageMakers()
{
    return {
        {"General", Make<COPGeneral>()},
        {"Hotkeys", Make<COPHotKeys>()},
        {"Mouse", Make<COPMouse>()},
        {"Interface", Make<COPInterface>()},
        {"ClipPreview", Make<COPPreviewTooltip>()},
        {"Database", Folder()},
        {"Paste", Make<COPPaste>()},
        {"Filtering", Folder()},
        {"ProblemApps", Make<COPFProblemApplication>()},
        {"ProblemFormats", Make<COPFProblemFormats>()},
        {"HotkeyApps", Make<COPFHotKeyInApplication>()},
        {"Advanced", Make<COPAdvanced>()},
    };
}
