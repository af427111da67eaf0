#pragma once
// The receipt a script builds before printing it: TVisit holds the lines (TItem), the
// payment and the subtotal; TArticle is an article known to the printer by its number.
// Money stays in the printer's hundredths (kopecks) end to end; the doubles of the script
// interface are converted once, rounded, at the edge.

#include <QObject>
#include <QString>

#include <cstdint>
#include <memory>
#include <vector>

namespace vmo::fiscal {

// Rounds to hundredths; amounts the script hands over in roubles.
int64_t toKopecks(double amount);
double fromKopecks(int64_t kopecks);

class TItem : public QObject {
    Q_OBJECT
public:
    Q_INVOKABLE explicit TItem(QObject* parent = nullptr) : QObject(parent) { }
    QChar FTypeOfPayment = QLatin1Char('P');
    int FGroup = 0;                 // tax group letter index: 0 = А, 1 = Б, 2 = В, 3 = Г
    int FCode = 0;                  // article number in the printer
    double FFPrice = 0;
    double FDiscountSum = 0;
    double FDiscountPercent = 0;
    QString FName;
    double FQuantity = 1;
};

class TArticle : public QObject {
    Q_OBJECT
public:
    Q_INVOKABLE explicit TArticle(QObject* parent = nullptr) : QObject(parent) { }
    TArticle(int number, double price, const QString& name) : number(number), price(price), name(name) { }
    int number = 0;
    double price = 0;
    QString name;
    bool used = false;
};

class TVisit {
public:
    double Total = 0;
    double SubTotalSum = 0;
    double SubTotalPercent = 0;
    QChar PaymentType = QLatin1Char('-');
    QString Comment;

    void SetTotal(double v) { Total = v; }
    void SetSubTotalSum(double v) { SubTotalSum = v; }
    void SetSubTotalPercent(double v) { SubTotalPercent = v; }
    void SetPaymentType(QChar v) { PaymentType = v; }
    void SetComment(const QString& v) { Comment = v; }
    double GetTotal() const { return Total; }

    int count() const { return int(m_items.size()); }
    TItem* item(int index) const { return m_items.at(size_t(index)).get(); }
    TItem* addItem(const QString& name, double price, double quantity = 1, int group = 0);
    void Clear();

private:
    std::vector<std::unique_ptr<TItem>> m_items;
};

// 0 when the prices differ by less than 0.00001 and the names are equal ignoring case, else -1.
int CompareItems(const TItem& a, const TItem& b);
int CompareItems(const TItem& a, const TArticle& b);
int CompareItems(const TArticle& a, const TItem& b);
int CompareItems(const TArticle& a, const TArticle& b);
// True when number, price (within 0.00001) and name (case counts) are the same.
bool CompareArticles(const TArticle& a, const TArticle& b);
void CopyItemFromTo(const TItem& from, TItem& to);
void CopyItemToArticle(const TItem& item, TArticle& article);

} // namespace vmo::fiscal
