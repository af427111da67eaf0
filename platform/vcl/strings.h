#pragma once
// TStrings / TStringList: an ordered list of strings with an object per string, the
// name=value view, comma and delimited text, files. Lines of Text end with CR LF as the
// class library writes them; CR LF, LF and CR are all accepted when Text is set.

#include "platform/vcl/event.h"
#include "platform/vcl/persistent.h"

#include "platform/base/variant.h"

#include <QStringList>

#include <vector>

namespace vmo::vcl {

enum class Duplicates { Ignore = 0, Accept = 1, Error = 2 };

class Strings : public Persistent {
    Q_OBJECT
public:
    Q_INVOKABLE explicit Strings(QObject* parent = nullptr);

    int count() const { return int(m_items.size()); }
    QString get(int index) const; // raises "List index out of bounds (n)"
    void put(int index, const QString& s);
    Variant object(int index) const;
    void putObject(int index, const Variant& obj);
    int add(const QString& s);
    int addObject(const QString& s, const Variant& obj);
    void insert(int index, const QString& s);
    void insertObject(int index, const QString& s, const Variant& obj);
    void remove(int index);
    void clear();
    void exchange(int a, int b);
    void move(int from, int to);
    int indexOf(const QString& s) const;
    int indexOfName(const QString& name) const;
    int indexOfObject(const Variant& obj) const;
    void addStrings(const Strings* other);

    QString text() const;
    void setText(const QString& text);
    QString commaText() const;
    void setCommaText(const QString& text);
    QString delimitedText() const;
    void setDelimitedText(const QString& text);
    QChar delimiter() const { return m_delimiter; }
    void setDelimiter(QChar c) { m_delimiter = c; }
    QChar quoteChar() const { return m_quote; }
    void setQuoteChar(QChar c) { m_quote = c; }
    QChar nameValueSeparator() const { return m_nameValueSep; }
    void setNameValueSeparator(QChar c) { m_nameValueSep = c; }
    bool strictDelimiter() const { return m_strict; }
    void setStrictDelimiter(bool on) { m_strict = on; }

    QString name(int index) const;
    QString value(const QString& name) const;
    void setValue(const QString& name, const QString& value); // empty removes the line
    QString valueFromIndex(int index) const;

    bool sorted() const { return m_sorted; }
    void setSorted(bool on);
    Duplicates duplicates() const { return m_duplicates; }
    void setDuplicates(Duplicates d) { m_duplicates = d; }
    bool caseSensitive() const { return m_caseSensitive; }
    void setCaseSensitive(bool on);
    void sort();
    // Sorted lists: the index where s is or would go; true when found.
    bool find(const QString& s, int& index) const;

    // Text files: UTF-8 (with or without byte-order mark), else Windows-1251. Saving writes
    // UTF-8. Raise rtti::Error naming the file.
    void loadFromFile(const QString& fileName);
    void saveToFile(const QString& fileName) const;

    void beginUpdate() { ++m_updating; }
    void endUpdate();
    void assign(const Persistent* source) override;

    QStringList toStringList() const;
    void setStringList(const QStringList& list);

    Event<QObject*> OnChange;
    Event<QObject*> OnChanging;
    // Native owners (controls) follow changes here; called after OnChange.
    std::function<void()> onChanged;

protected:
    void changing();
    void changed();

private:
    int compare(const QString& a, const QString& b) const;
    void check(int index) const;
    struct Item {
        QString s;
        Variant obj;
    };
    std::vector<Item> m_items;
    int m_updating = 0;
    bool m_pendingChange = false;
    bool m_sorted = false;
    bool m_caseSensitive = false;
    bool m_strict = false;
    Duplicates m_duplicates = Duplicates::Ignore;
    QChar m_delimiter = u',';
    QChar m_quote = u'"';
    QChar m_nameValueSep = u'=';
};

class StringList : public Strings {
    Q_OBJECT
public:
    Q_INVOKABLE explicit StringList(QObject* parent = nullptr) : Strings(parent) { }
};

} // namespace vmo::vcl
