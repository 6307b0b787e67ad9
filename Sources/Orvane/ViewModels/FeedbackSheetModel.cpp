/*
 * Holds the state of a feedback form and sends it through a callback given at construction. A
 * button press leads to submit, which marks the form busy and starts runSubmission; that awaits
 * the callback and records either success or an error text. submissionChanged is emitted at both
 * ends, and the button's text and action follow from the same flags. After a success the button
 * asks for the form to be closed.
 */
#include "ViewModels/FeedbackSheetModel.h"

#include <QPointer>
#include <QVariantMap>

#include <algorithm>

// The first type is preselected, so a report has a type even if the user picks none. types() must
// therefore never be empty.
FeedbackSheetModel::FeedbackSheetModel(QString cacheKey, Submit onSubmit, QObject *parent)
    : QObject(parent)
    , m_cacheKey(std::move(cacheKey))
    , m_onSubmit(std::move(onSubmit))
    , m_selectedType(types().constFirst().first)
{
}

QList<std::pair<QString, QString>> FeedbackSheetModel::types()
{
    return {
        {QStringLiteral("incorrect_credits"), QStringLiteral("词曲署名错误或缺失")},
        {QStringLiteral("incorrect_story"), QStringLiteral("背景故事错误或造假")},
        {QStringLiteral("incorrect_works"), QStringLiteral("代表作品推荐错误")},
        {QStringLiteral("other"), QStringLiteral("其它问题")},
    };
}

QString FeedbackSheetModel::title() const
{
    return QStringLiteral("反馈歌曲幕后资料");
}

QString FeedbackSheetModel::typeCaption() const
{
    return QStringLiteral("错误类型");
}

QVariantList FeedbackSheetModel::feedbackTypes() const
{
    QVariantList list;
    for (const auto &[key, label] : types())
        list.append(QVariantMap{{QStringLiteral("key"), key}, {QStringLiteral("label"), label}});
    return list;
}

QString FeedbackSheetModel::descriptionCaption() const
{
    return QStringLiteral("补充说明 (可选)");
}

QString FeedbackSheetModel::contactCaption() const
{
    return QStringLiteral("联系方式 (可选)");
}

QString FeedbackSheetModel::contactPlaceholder() const
{
    return QStringLiteral("邮箱或微信号，以便向您同步修改进度");
}

QString FeedbackSheetModel::successMessage() const
{
    return QStringLiteral("感谢反馈！我们将尽快核实并修正。");
}

// An unknown key is ignored without a signal, and the previous choice stays.
void FeedbackSheetModel::setSelectedType(const QString &key)
{
    const auto known = types();
    const bool isKnown =
        std::any_of(known.cbegin(), known.cend(), [&](const auto &type) { return type.first == key; });
    if (!isKnown || key == m_selectedType)
        return;
    m_selectedType = key;
    Q_EMIT selectedTypeChanged();
}

void FeedbackSheetModel::setDescription(const QString &text)
{
    if (text == m_description)
        return;
    m_description = text;
    Q_EMIT descriptionChanged();
}

void FeedbackSheetModel::setContact(const QString &text)
{
    if (text == m_contact)
        return;
    m_contact = text;
    Q_EMIT contactChanged();
}

QString FeedbackSheetModel::buttonText() const
{
    if (m_success)
        return QStringLiteral("完成");
    // While submitting the button shows a progress indicator instead.
    return m_isSubmitting ? QString() : QStringLiteral("提交反馈");
}

void FeedbackSheetModel::pressButton()
{
    if (m_success)
        dismiss();
    else
        submit();
}

void FeedbackSheetModel::submit()
{
    // A failure leaves both flags false, so the user can submit again; after a success nothing
    // more is sent.
    if (m_isSubmitting || m_success || !m_onSubmit)
        return;
    m_isSubmitting = true;
    // Clears the message of an earlier failure so it isn't shown during the retry.
    m_errorMessage.reset();
    // Emitted before the coroutine starts, since that may finish at once and emit its own change,
    // which has to come last.
    Q_EMIT submissionChanged();
    // Neither text is trimmed: blanks are sent as typed, only an empty text is absent.
    const std::optional<QString> description =
        m_description.isEmpty() ? std::nullopt : std::optional<QString>(m_description);
    const std::optional<QString> contact = m_contact.isEmpty() ? std::nullopt : std::optional<QString>(m_contact);
    runSubmission(m_onSubmit, m_selectedType, description, contact);
}

// The parameters are copies, so edits made during sending don't alter the report, and the callable
// stays alive until its task ends.
QCoro::Task<void> FeedbackSheetModel::runSubmission(Submit onSubmit, QString feedbackType,
                                                    std::optional<QString> description,
                                                    std::optional<QString> contact)
{
    // The sheet may be closed (and this model gone) before the report is sent.
    QPointer<FeedbackSheetModel> self(this);
    std::optional<QString> failure;
    try {
        co_await onSubmit(std::move(feedbackType), std::move(description), std::move(contact));
    } catch (const std::exception &error) {
        // Copied into a string because the exception is gone once the handler ends.
        failure = QString::fromUtf8(error.what());
    } catch (...) {
        failure = QStringLiteral("未知错误");
    }
    // After the await, members are reached only through this pointer, which is null once the model
    // is destroyed.
    if (!self)
        co_return;
    self->m_isSubmitting = false;
    if (failure)
        self->m_errorMessage = QStringLiteral("提交失败：") + *failure;
    else
        self->m_success = true;
    Q_EMIT self->submissionChanged();
}

// Only emits the request; a running submission isn't cancelled and goes on.
void FeedbackSheetModel::dismiss()
{
    Q_EMIT dismissRequested();
}
