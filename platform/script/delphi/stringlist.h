#pragma once
// TStringList for scripts: an ordered list of strings with names=values, sorting,
// delimited and comma text, files.

#include <QObject>
#include <QStringList>

namespace vmo::script {

class StringList : public QObject {
    Q_OBJECT
public:
    Q_INVOKABLE explicit StringList(QObject* owner = nullptr) : QObject(owner) { }
    QStringList items;
    bool sorted = false;
    bool caseSensitive = false;
    int duplicates = 0; // dupIgnore 0, dupAccept 1, dupError 2
    QChar delimiter = u',';
    QChar quoteChar = u'"';
    bool strictDelimiter = false; // only the delimiter separates items, blanks stay in them

    int add(const QString& s);
    void insert(int index, const QString& s);
    void remove(int index);
    int indexOf(const QString& s) const;
    int indexOfName(const QString& name) const;
    QString text() const;
    void setText(const QString& t);
    QString commaText() const;
    void setCommaText(const QString& t);
    QString delimitedText() const;
    void setDelimitedText(const QString& t);
    QString value(const QString& name) const;
    void setValue(const QString& name, const QString& v);
    void sort();
    void checkIndex(int i) const;

    static void registerClass();
};

} // namespace vmo::script
