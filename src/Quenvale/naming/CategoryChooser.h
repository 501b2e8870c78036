#pragma once

#include <functional>
#include <optional>
#include <vector>

#include <QString>
#include <QWidget>

#include "QuenvaleCore/naming/UCSCategory.h"

class QLabel;
class QLineEdit;
class QListView;

namespace quenvale {

class CategoryResults;
class QuenvaleSurface;

// The searchable list of the UCS category catalogue, 335 × 344: a search field with the number of
// matching rows, and one row per match (its CatID in a 95-wide column, its title and English
// names), the row of `selected` highlighted with a checkmark. A click on a row, or Return with at
// least one match, reports that row to `choose` and does nothing else after it: the caller writes
// the CatID and closes whatever holds the chooser. It reads the catalogue only.
//
// The search field keeps the keyboard: Up and Down move a keyboard row through the matches (the
// first Down to the first row, the first Up to the last), drawn with the theme's focus border;
// Return reports that row, or the first match while the keys have moved to none. A new query
// starts without one.
//
// The query starts empty each time a chooser is built, so a caller builds one per opening.
class CategoryChooser : public QWidget {
    Q_OBJECT
public:
    using Choose = std::function<void(const UCSCategory&)>;

    CategoryChooser(const UCSCatalogue& catalogue, QString selected, Choose choose, QWidget* parent = nullptr);
    ~CategoryChooser() override;

    QLineEdit* searchField() const { return search_; }
    QListView* resultList() const { return list_; }
    const std::vector<UCSCategory>& results() const;
    const QString& selected() const { return selected_; }
    // The row the keys have moved to, if any.
    std::optional<int> keyboardRow() const { return keyboardRow_; }

    static constexpr int chooserWidth = 335;
    static constexpr int chooserHeight = 344;
    static constexpr int rowHeight = 36;
    static constexpr int idColumnWidth = 95;
    static constexpr int rowInset = 8;
    static constexpr int rowSpacing = 6;
    static constexpr int searchHeight = 34;
    static constexpr int searchMargin = 7;

    inline static const QString noMatches = QStringLiteral("没有匹配的分类");

protected:
    void changeEvent(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void search(const QString& query);
    void chooseRow(int row);
    void moveKeyboardRow(bool down);
    void recolour();

    const UCSCatalogue& catalogue_;
    QString selected_;
    Choose choose_;
    CategoryResults* results_;
    QuenvaleSurface* searchSurface_;
    QLineEdit* search_;
    QLabel* count_;
    QListView* list_;
    QLabel* empty_;
    std::optional<int> keyboardRow_;
};

}  // namespace quenvale
