#pragma once

#include <QWidget>

#include <memory>

class TFormBase;

// A form class reference: creates any descendant of TFormBase through one variable.
struct TFormBaseClass
{
    TFormBase *(*CreateInstance)(void *a, void *b) = nullptr;
};

// A top-level form owned by the application's form list (FormList), not by a parent widget.
// Nobody deletes it directly: Release() frees it through the list, or, while the form is busy
// with something that runs inside its own event handling (a drag, a modal window), from the
// event loop once that has ended. Either way the form leaves the list as it is destroyed.
class TFormBase : public QWidget
{
    Q_OBJECT

public:
    // Creates the form with the application as owner; the arguments are ignored.
    static TFormBase *CreateInstance(void *a, void *b);
    static TFormBaseClass Class();

    // Makes the form visible; the arguments are ignored.
    void ShowInstance(void *a, void *b);

    // Frees the form now, or as soon as everything that holds it busy has ended.
    void Release();
    bool releasePending() const { return m_releasePending; }

    // The form's name before the list made it unique ("frmMemo" for every note window).
    QString componentName() const { return m_componentName; }

    // Held while the form runs a nested loop from its own handlers; a Release() meanwhile
    // takes effect once the last guard is gone, from the event loop.
    class BusyGuard
    {
    public:
        explicit BusyGuard(TFormBase &form);
        ~BusyGuard();
        BusyGuard(const BusyGuard &) = delete;
        BusyGuard &operator=(const BusyGuard &) = delete;

    private:
        TFormBase &m_form;
    };

protected:
    explicit TFormBase(const QString &componentName);
    ~TFormBase() override;

    // The owning handle a descendant's CreateInstance hands to adopt(), which gives the form
    // its unique name and places it in the application's form list.
    struct Deleter
    {
        void operator()(TFormBase *form) const { delete form; }
    };
    using Owned = std::unique_ptr<TFormBase, Deleter>;
    static TFormBase *adopt(Owned form);

private:
    friend class FormList;

    QString m_componentName;
    int m_busy = 0;
    bool m_releasePending = false;
};
