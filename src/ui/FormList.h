#pragma once

#include "ui/FormBase.h"

#include <QList>
#include <QString>

#include <memory>
#include <vector>

class PaletteSharingStyle;
class QObject;

// The application's open forms, in creation order, and their owner. One exists per
// application: main() creates it right after the QApplication, so every form it still holds
// is freed before the QApplication goes. A form is listed from its creation to its
// destruction, hidden or not. Its forms draw with one style that the list keeps for all of
// them, so that forms opened and freed one after another share what the style caches.
class FormList
{
public:
    FormList();
    ~FormList();
    FormList(const FormList &) = delete;
    FormList &operator=(const FormList &) = delete;

    // The list of the running application; throws std::logic_error when none exists.
    static FormList &application();

    QList<TFormBase *> forms() const;
    int count() const { return int(m_forms.size()); }

    // The first form, in creation order, whose name equals name ignoring letter case.
    TFormBase *find(const QString &name) const;

    // A named component of the form found by find(formName): the first, in creation order of
    // the form's descendants, whose name equals componentName ignoring letter case.
    QObject *findComponent(const QString &formName, const QString &componentName) const;

    // "form.component": the form name runs up to the first dot, the component name is the
    // rest. Throws AppError("No valid form name given") when the path holds no dot.
    QObject *findFormComponent(const QString &path) const;

    // componentName when no open form bears it, else componentName + "_" + the first number
    // from 1 upward that gives a free name.
    QString uniqueName(const QString &componentName) const;

private:
    friend class TFormBase;

    static FormList *applicationOrNull();
    TFormBase *adopt(TFormBase::Owned form);
    void free(TFormBase *form);
    // Called by a form being destroyed other than through free().
    void forget(TFormBase *form);

    std::unique_ptr<PaletteSharingStyle> m_style; // made with the first form
    std::vector<TFormBase::Owned> m_forms;
};
