/*
 * Owns the open forms, names them uniquely and finds them or their components by name. A form
 * enters through adopt() and leaves through free(), the list's destructor or, when something else
 * deletes it, forget(). The form's own destructor calls forget() in all these cases, so the list
 * takes a form out before deleting it. A file-level pointer gives forms access to the one list.
 */
#include "ui/FormList.h"

#include "ui/PaletteSharingStyle.h"
#include "platform/AppError.h"

#include <QObject>

#include <algorithm>
#include <stdexcept>

namespace {

FormList *applicationList = nullptr;

const QString NoFormNameMessage = QStringLiteral("No valid form name given");

bool sameName(const QString &a, const QString &b)
{
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

// Depth first, parents before their children, siblings in creation order.
QObject *findDescendant(const QObject *parent, const QString &name)
{
    for (QObject *child : parent->children()) {
        // An unnamed child never matches, not even an empty name, but its own children are still
        // searched.
        if (!child->objectName().isEmpty() && sameName(child->objectName(), name))
            return child;
        if (QObject *found = findDescendant(child, name))
            return found;
    }
    return nullptr;
}

} // namespace

FormList::FormList()
{
    // Throwing here leaves the first list registered, since the destructor does not run for an
    // object whose constructor threw.
    if (applicationList)
        throw std::logic_error("FormList: the application already has a form list");
    applicationList = this;
}

FormList::~FormList()
{
    // Newest first, each taken out of the list before its destructor runs.
    while (!m_forms.empty()) {
        TFormBase::Owned form = std::move(m_forms.back());
        m_forms.pop_back();
        form.reset();
    }
    // Cleared only after the forms are gone, as their destructors still look the list up.
    applicationList = nullptr;
}

FormList &FormList::application()
{
    if (!applicationList)
        throw std::logic_error("FormList: no form list exists; create one after the QApplication");
    return *applicationList;
}

FormList *FormList::applicationOrNull()
{
    return applicationList;
}

QList<TFormBase *> FormList::forms() const
{
    QList<TFormBase *> result;
    result.reserve(qsizetype(m_forms.size()));
    for (const auto &form : m_forms)
        result.append(form.get());
    return result;
}

TFormBase *FormList::find(const QString &name) const
{
    for (const auto &form : m_forms) {
        if (sameName(form->objectName(), name))
            return form.get();
    }
    return nullptr;
}

QObject *FormList::findComponent(const QString &formName, const QString &componentName) const
{
    const TFormBase *form = find(formName);
    return form ? findDescendant(form, componentName) : nullptr;
}

QObject *FormList::findFormComponent(const QString &path) const
{
    const qsizetype dot = path.indexOf(QLatin1Char('.'));
    if (dot < 0)
        throw AppError(NoFormNameMessage);
    // "a.b.c" asks form "a" for a component named "b.c".
    return findComponent(path.left(dot), path.mid(dot + 1));
}

QString FormList::uniqueName(const QString &componentName) const
{
    // With "frmMemo" and "frmMemo_1" open the result is "frmMemo_2"; once "frmMemo" is gone, the
    // bare name is given again.
    QString name = componentName;
    for (int number = 1; find(name); ++number)
        name = QStringLiteral("%1_%2").arg(componentName).arg(number);
    return name;
}

TFormBase *FormList::adopt(TFormBase::Owned form)
{
    form->setObjectName(uniqueName(form->componentName()));
    if (!m_style)
        m_style = std::make_unique<PaletteSharingStyle>();
    m_style->applyTo(form.get());
    m_forms.push_back(std::move(form));
    // The move has emptied `form`, so the pointer is read back from the list.
    return m_forms.back().get();
}

void FormList::free(TFormBase *form)
{
    const auto it = std::find_if(m_forms.begin(), m_forms.end(),
                                 [form](const auto &owned) { return owned.get() == form; });
    if (it == m_forms.end())
        return;
    // Moved out and erased before the delete, so that the forget() call from the form's destructor
    // finds nothing and does not touch the vector in the middle of an erase.
    TFormBase::Owned owned = std::move(*it);
    m_forms.erase(it);
    owned.reset();
}

// Finds the form still listed when, for example, a BusyGuard had it deleted by the event loop.
// Releasing the handle before the erase prevents a second delete.
void FormList::forget(TFormBase *form)
{
    const auto it = std::find_if(m_forms.begin(), m_forms.end(),
                                 [form](const auto &owned) { return owned.get() == form; });
    if (it == m_forms.end())
        return;
    // The form is already being destroyed; the list only lets go of it.
    (void)it->release();
    m_forms.erase(it);
}
