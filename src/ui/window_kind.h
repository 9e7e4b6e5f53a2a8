#pragma once

#include "ui/work_windows.h"

#include <concepts>

class QWidget;

namespace mivo::ui {

namespace qt {
class QtDialogs;
}

// Every window and dialog of the program describes itself once, beside its
// screen model, as a kind: a struct with
//   using Model = ...;                the screen model (built from the Dialogs port)
//   static Model*& reference();       the program's global reference to it,
//                                     set while it is open
//   static QWidget* view(Model&, qt::QtDialogs&, QWidget* parent);
//                                     its widgets, defined with the view (a
//                                     dialog's view is a QDialog)
// and, for a work window that a button of the main window opens,
//   static WindowButton button();     that button
//   static constexpr WorkWindows::Options options {...};
// The program names every kind once (app/kinds.h): that list registers the
// work windows with their buttons and tells the Qt layer the views. A
// window runs a dialog by its kind: dialogs.run<Kind>().

// The model and the reference of a kind.
template <typename M, M*& Reference> struct KindOf {
    using Model = M;
    static M*& reference() { return Reference; }
};

// A kind that a button of the main window opens.
template <typename Kind>
concept WorkWindowKind = requires
{
    {
        Kind::button()
        } -> std::convertible_to<WindowButton>;
    {
        Kind::options
        } -> std::convertible_to<WorkWindows::Options>;
};

// The program's kinds, in order: the main window's buttons appear in it.
template <typename... Kinds> struct KindList {
    // Calls f.template operator()<Kind>() for each kind in order.
    template <typename F> static void forEach(F&& f) { (f.template operator()<Kinds>(), ...); }
};

} // namespace mivo::ui
