#pragma once

#include <QCoroTask>
#include <QObject>
#include <QString>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <optional>

// The sheet in which the listener reports wrong song-insight data: the error
// type, an optional description and contact, the submission and its outcome.
// One model per presentation; closing the sheet discards it. A submission
// that ends after the sheet was closed changes nothing.
class FeedbackSheetModel : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the song-insight panel")

    Q_PROPERTY(QString title READ title CONSTANT)
    Q_PROPERTY(QString typeCaption READ typeCaption CONSTANT)
    Q_PROPERTY(QVariantList feedbackTypes READ feedbackTypes CONSTANT)
    Q_PROPERTY(QString descriptionCaption READ descriptionCaption CONSTANT)
    Q_PROPERTY(QString contactCaption READ contactCaption CONSTANT)
    Q_PROPERTY(QString contactPlaceholder READ contactPlaceholder CONSTANT)
    Q_PROPERTY(QString selectedType READ selectedType WRITE setSelectedType NOTIFY selectedTypeChanged)
    Q_PROPERTY(QString description READ description WRITE setDescription NOTIFY descriptionChanged)
    Q_PROPERTY(QString contact READ contact WRITE setContact NOTIFY contactChanged)
    Q_PROPERTY(bool isSubmitting READ isSubmitting NOTIFY submissionChanged)
    Q_PROPERTY(QString errorMessage READ errorMessageText NOTIFY submissionChanged)
    Q_PROPERTY(bool showsError READ showsError NOTIFY submissionChanged)
    Q_PROPERTY(bool success READ success NOTIFY submissionChanged)
    Q_PROPERTY(QString successMessage READ successMessage CONSTANT)
    Q_PROPERTY(bool buttonEnabled READ buttonEnabled NOTIFY submissionChanged)
    Q_PROPERTY(bool buttonShowsProgress READ isSubmitting NOTIFY submissionChanged)
    Q_PROPERTY(QString buttonText READ buttonText NOTIFY submissionChanged)

public:
    // Sends one report: returns on success, throws on failure (the error's
    // description is shown).
    using Submit = std::function<QCoro::Task<void>(QString feedbackType, std::optional<QString> description,
                                                   std::optional<QString> contact)>;

    FeedbackSheetModel(QString cacheKey, Submit onSubmit, QObject *parent = nullptr);

    // The keys sent and the labels shown, in the order shown.
    static QList<std::pair<QString, QString>> types();

    QString cacheKey() const { return m_cacheKey; }
    QString title() const;
    QString typeCaption() const;
    QVariantList feedbackTypes() const;
    QString descriptionCaption() const;
    QString contactCaption() const;
    QString contactPlaceholder() const;
    QString successMessage() const;

    QString selectedType() const { return m_selectedType; }
    // Only one of the known keys is taken.
    void setSelectedType(const QString &key);
    QString description() const { return m_description; }
    void setDescription(const QString &text);
    QString contact() const { return m_contact; }
    void setContact(const QString &text);

    bool isSubmitting() const { return m_isSubmitting; }
    const std::optional<QString> &errorMessage() const { return m_errorMessage; }
    QString errorMessageText() const { return m_errorMessage.value_or(QString()); }
    bool showsError() const { return m_errorMessage.has_value(); }
    bool success() const { return m_success; }
    bool buttonEnabled() const { return !m_isSubmitting; }
    QString buttonText() const;

    // The button: "完成" after a success closes the sheet, otherwise it
    // submits (nothing while a submission runs).
    Q_INVOKABLE void pressButton();
    Q_INVOKABLE void submit();
    // The close button and "完成".
    Q_INVOKABLE void dismiss();

Q_SIGNALS:
    void selectedTypeChanged();
    void descriptionChanged();
    void contactChanged();
    void submissionChanged();
    // The presentation closes the sheet.
    void dismissRequested();

private:
    QCoro::Task<void> runSubmission(Submit onSubmit, QString feedbackType, std::optional<QString> description,
                                    std::optional<QString> contact);

    QString m_cacheKey;
    Submit m_onSubmit;
    QString m_selectedType;
    QString m_description;
    QString m_contact;
    bool m_isSubmitting = false;
    std::optional<QString> m_errorMessage;
    bool m_success = false;
};
