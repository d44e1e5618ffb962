#include "ui/ShowRule.h"

#include "ui/ProgramWindow.h"

#include <QApplication>
#include <QChildEvent>
#include <QPointer>
#include <QWidget>

#include <algorithm>
#include <vector>

namespace {

std::vector<ShowRule *> &rules()
{
    static std::vector<ShowRule *> all;
    return all;
}

// One filter for all followed windows; each sees only its own windows' events.
class ShowFollower : public QObject
{
public:
    using QObject::QObject;

    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Show) {
            auto *window = static_cast<QWidget *>(watched);
            if (ProgramWindow::isProgramWindow(window)) {
                // A rule may go while the others run.
                const std::vector<ShowRule *> now = rules();
                for (ShowRule *rule : now) {
                    if (std::find(rules().begin(), rules().end(), rule) != rules().end())
                        rule->shown(window);
                }
            }
        } else if (event->type() == QEvent::ChildPolished) {
            // Polished before its Show event: a window made inside this one is followed in time.
            QObject *child = static_cast<QChildEvent *>(event)->child();
            if (child->isWidgetType() && static_cast<QWidget *>(child)->isWindow())
                ShowRule::follow(static_cast<QWidget *>(child));
        }
        return false;
    }
};

} // namespace

ShowRule::ShowRule()
{
    rules().push_back(this);
}

ShowRule::~ShowRule()
{
    std::erase(rules(), this);
}

void ShowRule::follow(QWidget *window)
{
    static QPointer<ShowFollower> follower;
    if (!follower)
        follower = new ShowFollower(QCoreApplication::instance());
    // Installing it again on the same window keeps one.
    window->installEventFilter(follower);
}
