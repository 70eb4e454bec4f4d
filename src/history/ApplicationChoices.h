#pragma once

// The advanced search's list of applications. Reading it takes a pass over
// every clip, so it is read on a worker, and only once the box is shown:
// at start (the box is hidden by default) nothing is read. Until the names
// are in, the box shows no list, as for a history without names.

#include <cstdint>
#include <functional>
#include <memory>

class ApplicationNamesJob;
class FluentSearchBox;
class MyDataProvider;
class wxShowEvent;

class ApplicationChoices
{
public:
    // `provider` gives the tab's open history, or null.
    ApplicationChoices(FluentSearchBox* box, std::function<MyDataProvider*()> provider);
    // Stops a reading under way.
    ~ApplicationChoices();
    ApplicationChoices(const ApplicationChoices&) = delete;
    ApplicationChoices& operator=(const ApplicationChoices&) = delete;

    // The history was opened or lost clips: the list is read again, now
    // while the box is shown, else the next time it is shown.
    void Reload();
    // No history: an empty list.
    void Clear();
    // A reading on the worker has not come back yet (tests).
    bool IsReading() const { return m_job != nullptr; }

private:
    void OnShow(wxShowEvent& event);
    void Start();
    void Finish(uint64_t generation);

    FluentSearchBox* m_box;
    std::function<MyDataProvider*()> m_provider;
    bool m_stale = false;
    uint64_t m_generation = 0;
    std::unique_ptr<ApplicationNamesJob> m_job;
    // Results posted to the box's queue find out through it whether this
    // object is still there.
    std::shared_ptr<ApplicationChoices*> m_self;
};
