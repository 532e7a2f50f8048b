#pragma once

#include <QRandomGenerator>
#include <QString>
#include <QStringList>

// Chinese prose for the benchmarks whose figures depend on how varied the text is (the search
// index's size above all): words of one to four characters made from about 1,500 common
// characters drawn by a Zipf law, and a vocabulary of 40,000 of them drawn by another, a quarter of
// the words from the article's own topic. Over 6,000 characters it holds about 930 distinct
// characters and 3,800 distinct neighbouring pairs, more than the Chinese manual pages do (555 and
// 2,160), so the figures are not flattered by a text that repeats itself. The characters leave out
// 琥, 珀, 蝴, 蝶 and 昏, which benchmarks plant as rare or absent words.
class ChineseProse {
public:
    ChineseProse();

    // The words an article comes back to.
    QStringList topicOf(QRandomGenerator& random) const;
    // About `characters` characters of clauses and sentences with their punctuation.
    QString paragraph(QRandomGenerator& random, const QStringList& topic, int characters) const;

private:
    QStringList vocabulary_;
    std::vector<double> wordWeights_; // cumulative
};
