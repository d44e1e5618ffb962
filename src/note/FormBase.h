#pragma once

#include <QWidget>

class TFormBase;

// A form class reference: creates any descendant of TFormBase through one variable.
struct TFormBaseClass
{
    TFormBase *(*CreateInstance)(void *a, void *b) = nullptr;
};

// A top-level form owned by the application's form list (FormList), not by a parent widget.
class TFormBase : public QWidget
{
    Q_OBJECT

public:
    // Creates the form with the application as owner; the arguments are ignored.
    static TFormBase *CreateInstance(void *a, void *b);
    static TFormBaseClass Class();

    // Makes the form visible; the arguments are ignored.
    void ShowInstance(void *a, void *b);

    // Frees the form now, or as soon as a drag out of it has ended.
    void Release();

protected:
    explicit TFormBase(const QString &baseName);
    ~TFormBase() override;
    friend class FormList;
};
