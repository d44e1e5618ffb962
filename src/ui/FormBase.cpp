#include "ui/FormBase.h"

#include "ui/FormList.h"
#include "ui/ShowRule.h"

namespace {

const QString FormBaseComponentName = QStringLiteral("FormBase");

} // namespace

TFormBase::TFormBase(const QString &componentName)
    : QWidget(nullptr)
    , m_componentName(componentName)
{
    ShowRule::follow(this);
}

TFormBase::~TFormBase()
{
    if (FormList *list = FormList::applicationOrNull())
        list->forget(this);
}

TFormBase *TFormBase::CreateInstance(void *, void *)
{
    return adopt(Owned(new TFormBase(FormBaseComponentName)));
}

TFormBaseClass TFormBase::Class()
{
    return TFormBaseClass{&TFormBase::CreateInstance};
}

void TFormBase::ShowInstance(void *, void *)
{
    setVisible(true);
}

void TFormBase::Release()
{
    if (m_busy > 0) {
        // Gone for the user and for name lookups now, so the next form of its kind takes its
        // name; the object itself goes once its handler has returned.
        m_releasePending = true;
        hide();
        setObjectName(QString());
        return;
    }
    FormList::application().free(this);
}

TFormBase *TFormBase::adopt(Owned form)
{
    return FormList::application().adopt(std::move(form));
}

TFormBase::BusyGuard::BusyGuard(TFormBase &form)
    : m_form(form)
{
    ++m_form.m_busy;
}

TFormBase::BusyGuard::~BusyGuard()
{
    // The guard's holder is still on the form's call stack: deleting the form now would pull
    // it out from under the handler that is about to return, so the event loop does it.
    if (--m_form.m_busy == 0 && m_form.m_releasePending)
        m_form.deleteLater();
}
