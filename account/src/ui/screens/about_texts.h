#pragma once

#include "account/src/config/tovani_account_config.h"

#include <QList>
#include <QPair>
#include <QString>
#include <exception>

// The texts the about and feedback screens compose from the configuration and the server's
// answers, apart from the screens so each rule can be checked alone.

// "版本 1.4.0（构建 12）", "版本 1.4.0" (code 0), "构建 12" (no version text), or "" (neither).
QString aboutVersionLine(const QString& version, int code);

// What a failed account deletion shows: the failure's own Chinese message (a refusal's message,
// "注销失败" when the server sent none), else "注销失败，请稍后重试".
QString accountDeletionFailureText(const std::exception& failure);

// The feedback mail link: the contact address with the product's subject and the prompt body,
// both URI-component encoded.
QString feedbackMailAddress(const TovaniAccountConfig& config);

// The header of the exported log file: "应用", and "应用版本" when there is a version text or a
// positive build number.
QList<QPair<QString, QString>> feedbackLogHeader(const TovaniAccountConfig& config);

// The local time of an epoch-milliseconds value as "2026-03-05 09:07"; "" below 1.
QString feedbackTimeText(qint64 createdAtMs);
