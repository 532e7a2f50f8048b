/*
 * Builds the input form of one storage type from its adapter's description and hands back what is
 * typed. The constructor turns presets into chips and field descriptors into text fields or the
 * switch, and keeps fields and chips in maps under their key or label. A chip writes its values
 * into those fields through applyPreset(), and input() collects texts and switch into a
 * CloudFormInput. Nothing is checked or stored here; the adapter is copied, so the caller's may go
 * away after construction.
 */
#include "account/src/ui/screens/cloud_credential_form_view.h"

#include "account/src/ui/screens/auth_widgets.h"
#include "account/src/ui/vask_bullet_list.h"
#include "account/src/ui/vask_buttons.h"
#include "account/src/ui/vask_style.h"
#include "account/src/ui/vask_switch.h"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {

QFont cloudFormFont(int pixels, QFont::Weight weight = QFont::Normal)
{
    return vaskPixelFont(VaskStyle::of(nullptr).body(), pixels, weight);
}

// The order of the tests matters: a secret field gets the lock whatever its key, and a URL field
// the link, so the key names count only for the remaining fields. A key without a case gets the
// document.
VaskGlyph cloudFieldGlyph(const CloudFieldDescriptor& field)
{
    if (field.obscure)
        return VaskGlyph::Lock;
    if (field.keyboard == CloudFieldKeyboard::Url)
        return VaskGlyph::Link;
    if (field.key == u"username"_s)
        return VaskGlyph::Person;
    if (field.key == u"accessKey"_s)
        return VaskGlyph::Key;
    return VaskGlyph::Document;
}

} // namespace

CloudCredentialFormView::CloudCredentialFormView(const CloudProviderAdapter& adapter,
                                                 const CloudFormInput& initial, bool typeLocked,
                                                 QWidget* parent)
    : CloudPanel(parent)
    , adapter_(adapter)
{
    setObjectName(u"cloudCredentialForm"_s);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(18, 18, 18, 18);
    column->setSpacing(14);
    const VaskStyle style = VaskStyle::of(nullptr);

    if (!adapter_.presets.isEmpty()) {
        auto* chips = new QWidget(this);
        auto* row = new QHBoxLayout(chips);
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(8);
        auto* caption = new AuthText(u"快速填写"_s, cloudFormFont(12), AuthInk::Secondary, chips);
        row->addWidget(caption, 0, Qt::AlignVCenter);
        for (const CloudFieldPreset& preset : adapter_.presets) {
            auto* chip = new VaskButton(preset.label, VaskButton::Kind::Outlined, style.primary,
                                        Qt::transparent, style.onSurface, chips);
            chip->setObjectName(u"cloudPresetChip"_s);
            chip->setFont(cloudFormFont(13, QFont::Medium));
            chip->setFixedHeight(30);
            connect(chip, &QAbstractButton::clicked, this, [this, preset] { applyPreset(preset); });
            // Labels serve as keys, so of two presets with one label chip() would find the later.
            chips_.insert(preset.label, chip);
            row->addWidget(chip);
        }
        row->addStretch(1);
        column->addWidget(chips);
    }

    for (const CloudFieldDescriptor& descriptor : adapter_.fields) {
        if (descriptor.key == QStringView(kCloudPathStyleKey)) {
            auto* block = new QWidget(this);
            auto* blockColumn = new QVBoxLayout(block);
            blockColumn->setContentsMargins(0, 0, 0, 0);
            blockColumn->setSpacing(4);
            auto* row = new QHBoxLayout;
            row->addWidget(
                new AuthText(descriptor.label, cloudFormFont(14, QFont::Medium), AuthInk::Strong, block), 1);
            // Stays null for a type without this field, which input() reads as off.
            pathStyle_ = new VaskSwitch(block);
            pathStyle_->setObjectName(u"cloudPathStyleSwitch"_s);
            pathStyle_->setAccessibleName(descriptor.label);
            pathStyle_->setChecked(initial.pathStyleOn);
            row->addWidget(pathStyle_);
            blockColumn->addLayout(row);
            if (descriptor.help)
                blockColumn->addWidget(
                    new AuthText(*descriptor.help, cloudFormFont(12), AuthInk::Secondary, block));
            column->addWidget(block);
            continue;
        }
        auto* field = new AuthField(descriptor.label, cloudFieldGlyph(descriptor), this);
        field->setObjectName(u"cloudField_"_s + descriptor.key);
        QLineEdit* input = field->input();
        input->setPlaceholderText(descriptor.hint);
        // Keys, names and addresses must arrive as typed, without capitals or guesses added by an
        // on-screen keyboard.
        Qt::InputMethodHints hints = Qt::ImhNoAutoUppercase | Qt::ImhNoPredictiveText;
        if (descriptor.keyboard == CloudFieldKeyboard::Url)
            hints |= Qt::ImhUrlCharactersOnly;
        if (descriptor.obscure)
            hints |= Qt::ImhSensitiveData | Qt::ImhHiddenText;
        input->setInputMethodHints(hints);
        // The fallback serves a missing key only: an empty CloudFormInput gives "us-east-1" for
        // the region, while a text handed in as empty stays empty.
        field->setText(initial.texts.value(descriptor.key, cloudFieldInitialText(descriptor.key)));
        if (descriptor.obscure) {
            field->setConcealed(true);
            auto* eye = new AuthEyeButton;
            eye->setObjectName(u"cloudEye_"_s + descriptor.key);
            connect(eye, &QAbstractButton::toggled, field, &AuthField::setConcealed);
            field->addTrailing(eye);
            eyes_.insert(descriptor.key, eye);
        }
        fields_.insert(descriptor.key, field);
        column->addWidget(field);
        if (descriptor.help) {
            auto* help = new AuthText(*descriptor.help, cloudFormFont(12), AuthInk::Secondary, this);
            // Pulls the help up to its field: the column's spacing of 14 less 8 leaves 6.
            column->addSpacing(-8);
            column->addWidget(help);
        }
    }

    // The wording is settled here and the flag is not kept, so a change of the lock needs a new
    // form.
    note_ = new AuthText(typeLocked ? u"云盘类型已锁定，如需更换请先在下方关闭云同步。"_s
                                    : u"云盘类型保存后不可直接更换；如需更换，需先关闭云同步再重新配置。"_s,
                         cloudFormFont(12), AuthInk::Secondary, this);
    note_->setObjectName(u"cloudFormNote"_s);
    column->addWidget(note_);
}

CloudFormInput CloudCredentialFormView::input() const
{
    CloudFormInput input;
    for (auto it = fields_.cbegin(); it != fields_.cend(); ++it)
        input.texts.insert(it.key(), it.value()->text());
    input.pathStyleOn = pathStyle_ != nullptr && pathStyle_->isChecked();
    return input;
}

// Overwrites what was typed in the fields the preset names and leaves the others as they are. A
// key without a text field is skipped; the path-style switch is not in fields_, so a preset cannot
// move it.
void CloudCredentialFormView::applyPreset(const CloudFieldPreset& preset)
{
    for (auto it = preset.values.cbegin(); it != preset.values.cend(); ++it) {
        if (AuthField* target = fields_.value(it.key()))
            target->setText(it.value());
    }
}
