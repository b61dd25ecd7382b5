#pragma once

class QuillaryApp;

namespace sim {
class DemoPermission;
}

// For the end-to-end test of the executable only, switched on by environment variables a user never sets.
// QUILLARY_TEST_PROBE names a file that receives a line with the main window's content (its object name)
// at start and at every change, and a line for each step below; "<probe>.active" receives the object name of
// the window with the focus each time that changes. QUILLARY_TEST_OPEN names what to open once
// the main window shows, so that the test can end the application with it open:
//   "settings"             the settings window ("settings")
//   "permission-prompt"    the demo's Accessibility prompt ("permission-prompt")
//   "pdf-window:<file>"    the PDF window of a file ("pdf-window")
//   "export:<transcript>"  the PDF sheet of a transcript, its export started ("exporting")
//   "sheet:<transcript>"   the PDF sheet of a transcript, then the settings window over it ("sheet")
//   "save:<room>"          "TXT 저장" of the registered room of that name ("saving")
//   "quit-command"         the settings window, then the menu's quit item ("quit-command")
//   "settings-drag:<end>"  the settings window ("settings"); once the file "<probe>.drag" stands, a drag of
//                          it in 40 moves ("settings-moved", then the frame it was left at as base64), then
//                          <end>: "wait" (for the test's signal), "quit-key" (Ctrl+Q pressed in the window)
//                          or "close" (the main window closed, then the settings window)
namespace endToEndProbe {
void install(QuillaryApp& app, sim::DemoPermission& permission);
}
