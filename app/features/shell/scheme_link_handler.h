#pragma once

#include <QCoro/QCoroTask>
#include <QObject>
#include <QString>

class ArticleRepository;
struct Article;

// What the add-article sheet opens with when a link asks for it: the address to fill in (empty for a
// blank sheet) and whether the saved article opens afterwards. A link from outside never saves by
// itself; the user confirms in the sheet.
struct AddSheetRequest {
    QString url;
    bool openAfterSave = false;
    bool operator==(const AddSheetRequest&) const = default;
};

// Where the commands of a link land: the app shell routes them to the mounted layout.
class SchemeLinkTarget {
public:
    virtual void showHome() = 0;
    virtual void openSearch(const QString& keyword) = 0;
    virtual void openArticle(const Article& article) = 0;
    virtual void openAddSheet(const AddSheetRequest& request) = 0;
    // A short message at the top centre of the window.
    virtual void showLinkToast(const QString& text) = 0;

protected:
    ~SchemeLinkTarget() = default;
};

// Carries out links of the app's own scheme: reads the command, writes the "scheme_link" event and
// hands the command to the target. Lives on the UI thread; the target outlives it.
class SchemeLinkHandler : public QObject {
    Q_OBJECT
public:
    SchemeLinkHandler(ArticleRepository& repository, SchemeLinkTarget& target, QObject* parent = nullptr);

    // Throws when looking the article up fails. After an await it stops when the handler is gone.
    [[nodiscard]] QCoro::Task<> handle(QString link);

private:
    QCoro::Task<> openArticle(QString id, std::optional<QString> url);

    ArticleRepository& repository_;
    SchemeLinkTarget& target_;
};
