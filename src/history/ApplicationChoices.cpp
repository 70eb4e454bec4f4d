#include "history/ApplicationChoices.h"

#include "core/history/MyDataProvider.h"
#include "core/history/ApplicationNamesJob.h"
#include "kit/FluentSearchBox.h"

#include <wx/log.h>

#include <system_error>

ApplicationChoices::ApplicationChoices(FluentSearchBox* box, std::function<MyDataProvider*()> provider)
    : m_box(box), m_provider(std::move(provider)), m_self(std::make_shared<ApplicationChoices*>(this))
{
    m_box->Bind(wxEVT_SHOW, &ApplicationChoices::OnShow, this);
}

ApplicationChoices::~ApplicationChoices()
{
    m_self.reset();
    m_job.reset();
    m_box->Unbind(wxEVT_SHOW, &ApplicationChoices::OnShow, this);
}

void ApplicationChoices::Clear()
{
    ++m_generation;
    m_job.reset();
    m_stale = false;
    m_box->SetChoices(wxArrayString());
}

void ApplicationChoices::Reload()
{
    ++m_generation;
    m_job.reset();
    m_stale = true;
    if (m_box->IsShown())
        Start();
}

void ApplicationChoices::OnShow(wxShowEvent& event)
{
    event.Skip();
    if (event.IsShown() && m_stale && !m_job)
        Start();
}

void ApplicationChoices::Start()
{
    MyDataProvider* provider = m_provider();
    if (!provider || !provider->IsOpen()) {
        Clear();
        return;
    }
    m_stale = false;
    const uint64_t generation = m_generation;
    std::weak_ptr<ApplicationChoices*> self = m_self;
    FluentSearchBox* box = m_box;
    // A database in memory has no second connection: its names are read
    // here, as are those of a file a second connection cannot open.
    std::unique_ptr<HistoryDatabaseConnection> db = provider->OpenWorkerConnection(true);
    if (db) {
        try {
            m_job = std::make_unique<ApplicationNamesJob>(std::move(db), [self, box, generation] {
                // On the job's thread: only post. The box outlives this object.
                box->CallAfter([self, generation] {
                    if (auto alive = self.lock())
                        (*alive)->Finish(generation);
                });
            });
            return;
        } catch (const std::system_error&) {
            // No thread: the names are read here.
        }
    }
    m_box->SetChoices(provider->GetApplicationNames());
}

void ApplicationChoices::Finish(uint64_t generation)
{
    if (generation != m_generation || !m_job || !m_job->IsDone())
        return;
    if (m_job->Held()) {
        // Read again when the history is free (the tab reloads the list).
        m_job.reset();
        m_stale = true;
        if (MyDataProvider* provider = m_provider())
            provider->NoteLockMet();
        return;
    }
    if (!m_job->Succeeded())
        wxLogError("Can't get application names from database.\n %s", m_job->Error());
    m_box->SetChoices(m_job->Names());
    m_job.reset();
}
