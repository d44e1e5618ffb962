// The peer of the link windows' benchmark: the same table in a QTableView over a
// QSqlQueryModel (Qt's SQLite driver, which fetches lazily), as a plain Qt program would show
// it. Given the database file; shows the window until it is ended.
#include <QApplication>
#include <QHeaderView>
#include <QSqlDatabase>
#include <QSqlQueryModel>
#include <QTableView>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    if (argc < 2)
        return 2;
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"));
    db.setDatabaseName(QString::fromLocal8Bit(argv[1]));
    if (!db.open())
        return 1;
    QSqlQueryModel model;
    model.setQuery(QStringLiteral("SELECT Link, Comments, Enscript, Disable FROM LinkTable ORDER BY ID"), db);
    QTableView view;
    view.setWindowTitle(QStringLiteral("Peer Table"));
    view.verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    view.setModel(&model);
    view.resize(605, 448);
    view.show();
    return app.exec();
}
