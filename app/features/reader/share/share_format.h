#pragma once

#include <QString>
#include <array>

struct Article;

// The three ways an article is shared, in the order of the sheet's tabs.
enum class ShareFormat { digest, full, link };

inline constexpr std::array<ShareFormat, 3> kShareFormats{ShareFormat::digest, ShareFormat::full,
                                                          ShareFormat::link};

// "精读长卷", "全文长卷", "原文链接".
QString shareFormatTabLabel(ShareFormat format);
// The main button: "分享精读长卷", "分享全文长图", "分享链接".
QString shareFormatButtonLabel(ShareFormat format);

// The file a card is shared as: "Lumora_精读长卷_《title》.png" (or "全文长图"), with the characters
// a file name cannot hold replaced by "_". A title too long for one file name (255 bytes) is
// shortened, keeping the ending "》.png".
QString shareCardFileName(ShareFormat format, const QString& title);

// "《title》" and the URL on the next line; the title alone without a URL.
QString shareLinkText(const Article& article);
