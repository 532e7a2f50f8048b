#pragma once

#include <QCoro/QCoroTask>
#include <QWidget>

class AuthActionButton;
class QLineEdit;
class SessionNotifier;
class VaskSheetScope;
class VaskText;

// The body of the nickname sheet: the input (at most 20 characters), its counter and "保存",
// which is enabled while the trimmed text is not empty and nothing is being saved. A refused
// change says "修改失败，请重试" and keeps the sheet open with the text; an accepted one says
// "昵称已更新" and closes it.
class NicknameSheetBody : public QWidget {
    Q_OBJECT

public:
    static constexpr int kMaxLength = 20;

    NicknameSheetBody(VaskSheetScope& scope, SessionNotifier& sessions, const QString& current,
                      QWidget* parent = nullptr);

    QLineEdit* input() const { return input_; }
    VaskText* counter() const { return counter_; }
    AuthActionButton* saveButton() const { return save_; }
    bool isSaving() const { return saving_; }

    // What "保存" does.
    [[nodiscard]] QCoro::Task<> save();

private:
    void showState();

    VaskSheetScope& scope_;
    SessionNotifier& sessions_;
    bool saving_ = false;
    QLineEdit* input_;
    VaskText* counter_;
    AuthActionButton* save_;
};
