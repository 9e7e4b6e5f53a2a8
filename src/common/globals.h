#pragma once

// The program's global window and module references. Each is empty unless
// the object exists (see the start-up order in main.cpp).
namespace mivo {
namespace db {
class TDM;
class TDM2;
} // namespace db
namespace auth {
class TForm7;
}
namespace mainwin {
class TForm4;
}
namespace load {
class TForm1;
class TForm5;
class TForm6;
class TForm8;
class TForm9;
} // namespace load
namespace elective {
class TForm10;
class TForm12;
class TForm13;
class TForm14;
} // namespace elective
namespace overview {
class OverviewWindow;
}

namespace app {
inline db::TDM* DM = nullptr;
inline db::TDM2* DM2 = nullptr;
inline mainwin::TForm4* Form4 = nullptr;
inline auth::TForm7* Form7 = nullptr;
inline load::TForm1* Form1 = nullptr;
inline elective::TForm10* Form10 = nullptr;
inline overview::OverviewWindow* Overview = nullptr;
// Dialogs of the distribution window, set while they run.
inline load::TForm5* Form5 = nullptr;
inline load::TForm6* Form6 = nullptr;
inline load::TForm8* Form8 = nullptr;
inline load::TForm9* Form9 = nullptr;
// The stream windows of the elective window, set while they run.
inline elective::TForm12* Form12 = nullptr;
inline elective::TForm13* Form13 = nullptr;
inline elective::TForm14* Form14 = nullptr;
} // namespace app
} // namespace mivo

#include <QString>

namespace mivo::app {
// Folder of the executable: the settings file is Data/QOR below it, embedded
// databases lie in Data/. Tests point it at a folder of their own.
inline QString ExeFolder;
} // namespace mivo::app
