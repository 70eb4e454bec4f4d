// Where the editor panel's rich text control becomes too slow: loading a
// document of N characters in three shapes (one paragraph of plain text, one
// paragraph with a format change every 4 characters, lines of 40 characters
// as paragraphs; and plain text in the plain editor), and then one typed
// character in its middle. Prints a table;
// a shape stops once a load takes over 5 s. Needs a display: run it inside
// scripts/headless-session.

#include "core/rtf/RtfReader.h"
#include "core/rtf/RtfWriter.h"
#include "kit/MyRTFCtrl.h"
#include "kit/RichTextRtf.h"

#include <wx/app.h>
#include <wx/frame.h>
#include <wx/init.h>
#include <wx/richtext/richtextctrl.h>
#include <wx/sizer.h>
#include <wx/textctrl.h>

#include <chrono>
#include <cstdio>
#include <string>

namespace {

using SteadyClock = std::chrono::steady_clock;

double Ms(SteadyClock::time_point since)
{
    return std::chrono::duration<double, std::milli>(SteadyClock::now() - since).count();
}

rtf::Document Make(int shape, size_t chars)
{
    rtf::Document doc;
    const wxString word = "abcdefghij klmnopqrst uvwxyz0123 456789ABC ";
    if (shape == 2) {
        for (size_t done = 0; done < chars; done += 40)
            doc.paragraphs.push_back(rtf::Paragraph{rtf::Align::Left, {rtf::Run{{}, word.Left(40)}}});
        return doc;
    }
    rtf::Paragraph p;
    if (shape == 0) {
        wxString text;
        while (text.length() < chars)
            text += word;
        p.runs.push_back(rtf::Run{{}, text.Left(chars)});
    } else {
        for (size_t done = 0; done < chars; done += 4) {
            rtf::Run r;
            r.format.bold = (done / 4) % 2 == 1;
            r.text = word.Mid(done % 40, 4);
            p.runs.push_back(r);
        }
    }
    doc.paragraphs.push_back(std::move(p));
    return doc;
}

} // namespace

int main(int argc, char** argv)
{
    wxApp::SetInstance(new wxApp);
    if (!wxEntryStart(argc, argv)) {
        fprintf(stderr, "cannot start the GUI toolkit (is DISPLAY set?)\n");
        return 2;
    }
    wxInitAllImageHandlers();
    auto* frame = new wxFrame(nullptr, wxID_ANY, "bench", wxPoint(0, 0), wxSize(800, 600));
    auto* rich = new MyRTFCtrl();
    rich->Create(1, frame, wxID_ANY);
    auto* plain = new MyRTFCtrl();
    plain->Create(0, frame, wxID_ANY);
    auto* sizer = new wxBoxSizer(wxVERTICAL);
    sizer->Add(rich, 1, wxEXPAND);
    sizer->Add(plain, 1, wxEXPAND);
    frame->SetSizer(sizer);
    frame->Show();
    frame->Layout();
    wxTheApp->Yield();
    const char* shapes[] = {"one paragraph, plain", "one paragraph, run per 4 chars", "paragraphs of 40 chars",
                            "plain editor, lines of 40 chars", "plain editor, one line"};
    const size_t sizes[] = {10000, 25000, 50000, 100000, 200000, 400000, 1000000};
    printf("%-32s %9s %8s %8s %10s %10s\n", "shape", "chars", "runs", "paras", "load ms", "type ms");
    for (int shape = 0; shape < 5; ++shape) {
        MyRTFCtrl* panel = shape < 3 ? rich : plain;
        for (size_t n : sizes) {
            const rtf::Document doc = Make(shape == 3 ? 2 : shape == 4 ? 0 : shape, n);
            size_t runs = 0;
            for (const auto& p : doc.paragraphs)
                runs += p.runs.size();
            // The raw controls, past the panel's own limits.
            const wxString text = doc.PlainText();
            auto t0 = SteadyClock::now();
            if (shape < 3)
                LoadDocument(*panel->GetRichEditor(), rtf::Read(rtf::Write(doc)).doc);
            else
                static_cast<wxTextCtrl*>(panel->GetEditor())->SetValue(text);
            panel->GetEditor()->Update();
            wxTheApp->Yield();
            const double load = Ms(t0);
            double type = -1;
            wxTextEntryBase* entry = panel->GetEditorText();
            if (entry->GetLastPosition() > 0) {
                entry->SetInsertionPoint(entry->GetLastPosition() / 2);
                t0 = SteadyClock::now();
                entry->WriteText("x");
                panel->GetEditor()->Update();
                wxTheApp->Yield();
                type = Ms(t0);
            }
            printf("%-32s %9zu %8zu %8zu %10.0f %10.1f\n", shapes[shape], n, runs, doc.paragraphs.size(), load, type);
            fflush(stdout);
            if (load > 5000 || type > 5000)
                break;
        }
    }
    frame->Destroy();
    wxEntryCleanup();
    return 0;
}
