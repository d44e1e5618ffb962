// The link windows at 100 000 links. Opening the link manager to its first row shown and
// opening the record list are printed beside the start-up's own table load (opening the
// table and filling LinkCache) measured in the same run; NEW, EDIT and DELETE, each from the
// click to the row durable in the file and the list refreshed, beside the same at 10 links;
// resident memory with the manager open beside the table and cache alone.

#include "ModalDriver.h"

#include "links/EditLink.h"
#include "links/LinkListModel.h"
#include "links/ListRecords.h"
#include "links/TextForm.h"
#include "store/LinkCache.h"
#include "store/LinkStore.h"
#include "store/LinkTable.h"
#include "BenchSupport.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>
#include <QTableView>
#include <QWindow>


#include <algorithm>
#include <cstdio>
#include <memory>
#include <vector>

namespace {

constexpr int LargeTable = 100000;
constexpr int SmallTable = 10;
constexpr int OpenRuns = 5;
constexpr int ChangeRuns = 15;

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

double elapsedMs(const QElapsedTimer &clock)
{
    return double(clock.nsecsElapsed()) / 1e6;
}

// Shows a window and waits until its first frame has been drawn.
void showAndPaint(QWidget &window)
{
    window.show();
    while (window.windowHandle() == nullptr || !window.windowHandle()->isExposed())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
    window.repaint();
}

struct Store
{
    LinkTable table;
    LinkCache cache;
    QTimer timer;

    LinkWindowsContext context() { return {table, cache, &timer, nullptr, nullptr, nullptr, nullptr}; }
};

struct ChangeTimes
{
    double add = 0;
    double edit = 0;
    double remove = 0;
};

ChangeTimes timeChanges(Store &store)
{
    TTextInputForm form(store.context());
    showAndPaint(form);
    std::vector<double> adds, edits, removes;
    for (int run = 0; run < ChangeRuns; ++run) {
        const QString link = QStringLiteral("https://new.example/%1").arg(run);
        whenModal<TEditLnk>(
            [link](TEditLnk *e) {
                e->edText->setText(link);
                e->Button1->click();
            },
            0);
        QElapsedTimer clock;
        clock.start();
        form.NEWtoolbarClick();
        adds.push_back(elapsedMs(clock));

        // The middle row: nothing may depend on where in the table it is.
        form.JvListView1->selectionModel()->setCurrentIndex(
            form.model().index(form.model().rowCount() / 2, 0),
            QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
        whenModal<TEditLnk>(
            [run](TEditLnk *e) {
                e->Comments->setText(QStringLiteral("edited %1").arg(run));
                e->Button1->click();
            },
            0);
        clock.restart();
        form.EDITToolBarClick();
        edits.push_back(elapsedMs(clock));

        whenModal<QMessageBox>([](QMessageBox *box) { box->button(QMessageBox::Yes)->click(); }, 0);
        clock.restart();
        form.DELETEToolBarClick();
        removes.push_back(elapsedMs(clock));
    }
    return {median(adds), median(edits), median(removes)};
}

} // namespace

int main(int argc, char *argv[])
{
    if (qEnvironmentVariableIsEmpty("DISPLAY"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // The offscreen platform warns for every window it cannot size by hints.
    qputenv("QT_LOGGING_RULES", "qt.qpa.*=false");
    QApplication app(argc, argv);
    QTemporaryDir root;
    const QString oldCwd = QDir::currentPath();

    ChangeTimes small;
    {
        const QString folder = root.filePath(QStringLiteral("small"));
        QDir().mkpath(folder);
        QDir::setCurrent(folder);
        if (!BenchSupport::fillLinks(SmallTable))
            return 1;
        Store store;
        LinkStore::OpenLinkStore(store.table, store.cache);
        small = timeChanges(store);
    }

    const QString folder = root.filePath(QStringLiteral("large"));
    QDir().mkpath(folder);
    QDir::setCurrent(folder);
    if (!BenchSupport::fillLinks(LargeTable))
        return 1;

    // Memory first, before any window has been opened in this process.
    double tableMb = 0;
    double managerMb = 0;
    {
        Store store;
        LinkStore::OpenLinkStore(store.table, store.cache);
        tableMb = (BenchSupport::residentKiB() / 1024.0);
        TTextInputForm form(store.context());
        showAndPaint(form);
        managerMb = (BenchSupport::residentKiB() / 1024.0);
    }

    std::vector<double> loads, managers, lists;
    for (int run = 0; run < OpenRuns; ++run) {
        Store store;
        QElapsedTimer clock;
        clock.start();
        LinkStore::OpenLinkStore(store.table, store.cache);
        loads.push_back(elapsedMs(clock));

        clock.restart();
        {
            TTextInputForm form(store.context());
            showAndPaint(form);
            managers.push_back(elapsedMs(clock));
        }

        clock.restart();
        {
            TListForm list(store.table);
            showAndPaint(list);
            lists.push_back(elapsedMs(clock));
        }
    }

    Store store;
    LinkStore::OpenLinkStore(store.table, store.cache);
    const ChangeTimes large = timeChanges(store);
    QDir::setCurrent(oldCwd);

    const double load = median(loads);
    std::printf("link windows at %d links (medians, ms)\n", LargeTable);
    std::printf("  table load at start-up        %7.1f\n", load);
    std::printf("  link manager to first row     %7.1f  (%.2f x the table load)\n", median(managers),
                median(managers) / load);
    std::printf("  record list to first row      %7.1f  (%.2f x the table load)\n", median(lists), median(lists) / load);
    std::printf("click to durable row and refreshed list, %d links beside %d (medians of %d, ms)\n", LargeTable,
                SmallTable, ChangeRuns);
    std::printf("  NEW     %7.2f  beside %7.2f  (%.2f x)\n", large.add, small.add, large.add / small.add);
    std::printf("  EDIT    %7.2f  beside %7.2f  (%.2f x)\n", large.edit, small.edit, large.edit / small.edit);
    std::printf("  DELETE  %7.2f  beside %7.2f  (%.2f x)\n", large.remove, small.remove, large.remove / small.remove);
    std::printf("resident memory: %.1f MB with the link manager open, %.1f MB with the table and cache alone\n",
                managerMb, tableMb);
    return 0;
}
