#pragma once

#include "Account/AccountLoginModels.h"
#include "OrvaneCore/Support/Timestamp.h"

#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

#include <exception>
#include <functional>
#include <memory>
#include <optional>

class AppState;

// What the form shows for a failed request: the status line, and whether the
// held code challenge is gone with it.
struct PhoneCodeErrorOutcome
{
    QString message;
    bool clearsChallenge = false;

    // Server error codes are compared exactly (case-sensitive).
    static PhoneCodeErrorOutcome of(const std::exception_ptr &error);
    bool operator==(const PhoneCodeErrorOutcome &) const = default;
};

// The phone-code form: a mainland-China number, an SMS code and the requests
// of the account flow that send and check it, in login mode (no binding
// account) or in binding mode (the signed-in account's ID). One model per
// appearance of the form; destroying it (or cancel()) voids the request under
// way, so a late answer writes no message and stores no challenge.
class PhoneCodeFormModel : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the login sheet or the account row")

    Q_PROPERTY(QString phone READ phone WRITE setPhone NOTIFY phoneChanged)
    Q_PROPERTY(QString code READ code WRITE setCode NOTIFY codeChanged)
    Q_PROPERTY(QString message READ message NOTIFY messageChanged)
    Q_PROPERTY(bool isBusy READ isBusy NOTIFY busyChanged)
    Q_PROPERTY(bool validPhone READ validPhone NOTIFY phoneChanged)
    Q_PROPERTY(bool hasChallenge READ hasChallenge NOTIFY challengeChanged)
    Q_PROPERTY(bool canVerify READ canVerify NOTIFY verifyStateChanged)
    // The resend button, redrawn every second.
    Q_PROPERTY(QString resendTitle READ resendTitle NOTIFY resendChanged)
    Q_PROPERTY(bool canResend READ canResend NOTIFY resendChanged)
    Q_PROPERTY(QString verifyTitle READ verifyTitle CONSTANT)
    Q_PROPERTY(QString footnote READ footnote CONSTANT)
    // The fixed texts of the fields: "countryPrefix", "phonePlaceholder",
    // "phoneAccessibleName", "codePlaceholder", "codeAccessibleName".
    Q_PROPERTY(QVariantMap labels READ labels CONSTANT)
    // "phone", "code" or empty: the field that has the keyboard focus.
    Q_PROPERTY(QString focusedField READ focusedField WRITE setFocusedField NOTIFY focusedFieldChanged)

public:
    struct Operations
    {
        std::function<QCoro::Task<PhoneCodeChallenge>(QString phone, std::optional<QString> bindingAccountID)> requestCode;
        std::function<QCoro::Task<void>(QString challengeID, QString code, std::optional<QString> bindingAccountID)>
            verifyCode;
    };
    // The account flow of the central state.
    static Operations operationsOf(AppState &state);

    // `clock` is the system clock when none is given; the resend button is
    // redrawn by a one-second timer started here (tests call tick()).
    PhoneCodeFormModel(Operations operations, std::optional<QString> bindingAccountID,
                       std::function<void()> onComplete, std::shared_ptr<const Clock> clock = nullptr,
                       QObject *parent = nullptr);
    ~PhoneCodeFormModel() override;

    const QString &phone() const { return m_phone; }
    void setPhone(const QString &phone);
    const QString &code() const { return m_code; }
    void setCode(const QString &code);
    const QString &message() const { return m_message; }
    bool isBusy() const { return m_operation != 0; }
    bool validPhone() const;
    bool hasChallenge() const { return m_challenge.has_value(); }
    const std::optional<PhoneCodeChallenge> &challenge() const { return m_challenge; }
    bool canVerify() const;
    QString resendTitle() const;
    bool canResend() const;
    QString verifyTitle() const;
    QString footnote() const;
    static QVariantMap labels();
    const QString &focusedField() const { return m_focusedField; }
    void setFocusedField(const QString &field);
    bool isBindingMode() const { return m_bindingAccountID.has_value(); }

    // The resend button and Return in the phone field.
    Q_INVOKABLE void sendCode();
    // The verify button and Return in the code field.
    Q_INVOKABLE void verifyCode();
    // Return in a field: acts only when its button would.
    Q_INVOKABLE void submitPhone();
    Q_INVOKABLE void submitCode();
    // One step of the resend countdown.
    Q_INVOKABLE void tick();
    // The form left the screen: the running request is voided.
    void cancel();

Q_SIGNALS:
    void phoneChanged();
    void codeChanged();
    void messageChanged();
    void busyChanged();
    void challengeChanged();
    void verifyStateChanged();
    void resendChanged();
    void focusedFieldChanged();

private:
    static QCoro::Task<void> runSend(QPointer<PhoneCodeFormModel> self, quint64 operation, Operations operations,
                                     QString phone, std::optional<QString> bindingAccountID);
    static QCoro::Task<void> runVerify(QPointer<PhoneCodeFormModel> self, quint64 operation, Operations operations,
                                       QString challengeID, QString code, std::optional<QString> bindingAccountID);
    quint64 beginOperation();
    void endOperation(quint64 operation);
    void setMessage(const QString &message);
    void setChallenge(std::optional<PhoneCodeChallenge> challenge);
    void showError(const std::exception_ptr &error);
    double secondsUntilResend() const;

    Operations m_operations;
    std::optional<QString> m_bindingAccountID;
    std::function<void()> m_onComplete;
    std::shared_ptr<const Clock> m_clock;
    QString m_phone;
    QString m_code;
    std::optional<PhoneCodeChallenge> m_challenge;
    Timestamp m_resendAt; // the distant past at first
    QString m_message;
    QString m_focusedField;
    quint64 m_operation = 0; // the running request's number; 0: none
    quint64 m_lastOperation = 0;
    QTimer m_ticker;
};
