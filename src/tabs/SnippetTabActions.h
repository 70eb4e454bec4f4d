#pragma once

// What the main window and its database pages ask of a snippet tab. The
// snippet panel implements it and hands it out through
// MyTabFrameBase::Snippets().

#include <wx/string.h>

#include <functional>

class SNDataProvider;

class SnippetTabActions
{
public:
    virtual ~SnippetTabActions() = default;

    // The snippet store (null before it is made).
    virtual SNDataProvider* GetProvider() const = 0;
    // A notification when another program changed the store's file.
    virtual void SetNotifyOnUpdate(bool on) = 0;
    // A backup of the store now; `showMessage` tells the user the outcome.
    virtual bool MakeBackup(bool showMessage, wxString* madePath = nullptr) = 0;
    // Lets the user pick a backup and loads it.
    virtual void RestoreFromBackup() = 0;
    // At quit, once the last saves have ended: unsaved changes that could
    // not be written to the store's file go to a separate file. `done`
    // (whether they are safe, what to tell the user) runs on this thread
    // once written. False when nothing was waiting for this.
    virtual bool RescueUnsavedChanges(std::function<void(bool safe, const wxString& text)> done)
    {
        (void)done;
        return false;
    }
};
