#pragma once

// The start of a benchmark that needs a display: the toolkit with a plain
// application object, and an active event loop for the rest of main.

#include <wx/app.h>
#include <wx/evtloop.h>
#include <wx/init.h>

#include <cstdio>
#include <memory>

namespace benchgui {

class Session
{
public:
    // False, after saying so, when there is no display.
    bool Start(int& argc, char** argv)
    {
        wxApp::SetInstance(new wxApp);
        if (!wxEntryStart(argc, argv)) {
            std::fprintf(stderr, "no display\n");
            return false;
        }
        wxTheApp->CallOnInit();
        m_loop = std::make_unique<wxEventLoop>();
        m_active = std::make_unique<wxEventLoopActivator>(m_loop.get());
        return true;
    }

private:
    std::unique_ptr<wxEventLoop> m_loop;
    std::unique_ptr<wxEventLoopActivator> m_active; // declared last: ends first
};

} // namespace benchgui
