#pragma once

#include <QDialog>

class QLabel;
class QStatusBar;
class QWidget;

namespace mivo::ui {
class Dialogs;
}

namespace mivo::auth {

class TForm7;

// The login window on screen: a fixed 492-pixel-wide dialog whose height
// follows the screen model (260, or 400 with the password-change area).
// Widgets carry the controls' names; the edits have their caption labels as
// buddies. No logic here: every action goes to TForm7.
class LoginWindowView : public QDialog {
public:
    LoginWindowView(TForm7& form, ui::Dialogs& dialogs, QWidget* parent = nullptr);
    ~LoginWindowView() override;

    // Height of the non-client part (title bar and borders) the model's
    // window height includes: the client area is 224 pixels high at 260.
    static constexpr int kNonClientHeight = 36;
    static constexpr int kClientWidth = 492;
    static constexpr int kStatusHeight = 44; // three lines

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void applyHeight();
    // A message longer than the status line's three lines (a connection
    // failure with the driver's text below the cause) gets the lines it
    // needs: the window grows by them in its normal height.
    void fitStatus();
    void placeVersionLine();

    TForm7& m_form;
    QLabel* m_version = nullptr;
    QWidget* m_changeArea = nullptr;
    QStatusBar* m_statusBar = nullptr;
    QLabel* m_status = nullptr;
    int m_statusExtra = 0; // pixels the status line needs beyond its own
};

} // namespace mivo::auth
