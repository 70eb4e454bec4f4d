// The format registry: a name's id follows from the name alone, so a stored
// clip's format numbers mean the same in every run. Any thread.

#include "platform/Clipboard.h"

#include <cstdint>
#include <limits>
#include <mutex>
#include <string>
#include <unordered_map>

namespace platform::clipboard {
namespace {

struct Registry
{
    std::mutex mutex;
    std::unordered_map<std::string, FormatId> ids;   // by the name with ASCII folded to lower case
    std::unordered_map<FormatId, std::string> names; // the first spelling
};

// Never destroyed: a thread may still register a name during static destruction.
Registry& RegistryState()
{
    static Registry* const state = new Registry;
    return *state;
}

std::string FoldedName(std::string_view name)
{
    std::string folded(name);
    for (char& c : folded)
        if (c >= 'A' && c <= 'Z')
            c = char(c - 'A' + 'a');
    return folded;
}

FormatId NumberForFormatName(std::string_view name)
{
    // FNV-1a over the folded name, spread over every id from kFirstRegistered.
    std::uint32_t hash = 2166136261u;
    for (char c : FoldedName(name)) {
        hash ^= std::uint8_t(c);
        hash *= 16777619u;
    }
    constexpr std::uint64_t kSpan = (std::uint64_t(1) << 32) - kFirstRegistered;
    return kFirstRegistered + FormatId(hash % kSpan);
}

} // namespace

FormatId RegisterFormat(std::string_view name)
{
    if (name.empty())
        return 0;
    std::string key = FoldedName(name);
    Registry& registry = RegistryState();
    std::lock_guard lock(registry.mutex);
    if (const auto it = registry.ids.find(key); it != registry.ids.end())
        return it->second;
    // A stored clip holds the numbers of its formats: they must not depend
    // on which names this run happened to meet first, or the same clip
    // copied again after a restart would not be the same bytes. Only the
    // second of two names with one number (rare among four billion) takes
    // the next free one.
    FormatId id = NumberForFormatName(name);
    while (registry.names.count(id))
        id = id == std::numeric_limits<FormatId>::max() ? kFirstRegistered : id + 1;
    registry.ids.emplace(std::move(key), id);
    registry.names.emplace(id, std::string(name));
    return id;
}

std::size_t RegisteredFormatCount()
{
    Registry& registry = RegistryState();
    std::lock_guard lock(registry.mutex);
    return registry.names.size();
}

std::string RegisteredFormatName(FormatId id)
{
    Registry& registry = RegistryState();
    std::lock_guard lock(registry.mutex);
    const auto it = registry.names.find(id);
    return it == registry.names.end() ? std::string() : it->second;
}

} // namespace platform::clipboard
