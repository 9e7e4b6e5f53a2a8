#pragma once

#include <QWidget>

namespace mivo::ui::qt {
class DataGrid;
class QtDialogs;
} // namespace mivo::ui::qt

namespace mivo::load {

class TForm1;

// The distribution window on screen: the selectors with the information
// panels above, the grid of load rows with its commands below. No logic:
// every action goes to TForm1.
class DistributionWindowView : public QWidget {
    Q_OBJECT
public:
    DistributionWindowView(TForm1& form, ui::qt::QtDialogs& dialogs, QWidget* parent = nullptr);
    ~DistributionWindowView() override;

    ui::qt::DataGrid* grid() const { return m_grid; }

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    TForm1& m_form;
    ui::qt::QtDialogs& m_dialogs;
    ui::qt::DataGrid* m_grid = nullptr;
};

} // namespace mivo::load
