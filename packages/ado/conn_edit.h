#pragma once
// TConnectionEditor ("Настройка подключения к базе данных"): a connection string typed or
// built from the ODBC drivers and data sources the system has, or a data-link file
// ("FILE NAME=" + path: an ODBC file data source). EditConnectionString runs it.

#include "platform/vcl/form.h"

namespace vmo::vcl {
class Button;
class ComboBox;
class Edit;
class GroupBox;
class RadioButton;
} // namespace vmo::vcl

namespace vmo::ado {

// Where data-link files live: VELMORA_DATALINK_DIR, else $XDG_CONFIG_HOME/velmora/datalinks.
QString DataLinkDir();
// The choices the editor offers: "DRIVER={name}" per driver, "DSN=name" per data source.
QStringList connectionSourceChoices();
// A connection string with its DRIVER/DSN/FILEDSN part replaced by source, other keys kept.
QString applyConnectionSource(const QString& connectionString, const QString& source);

class TConnectionEditor : public vcl::Form {
    Q_OBJECT
public:
    Q_INVOKABLE explicit TConnectionEditor(QObject* owner = nullptr);

    // Shows the dialog for Source; the edited string on OK, Source itself on Cancel.
    QString GetConnectionString(const QString& source);
    // The radio buttons' rule: both edits emptied, each enabled only for its choice.
    void ChangeEnabled(QObject* sender = nullptr);
    // Puts the chosen driver or data source into the connection string.
    void BuildCStrBtnClick(QObject* sender = nullptr);
    void DataLinkComboChange(QObject* sender = nullptr);
    void UDLFolderBtnClick(QObject* sender = nullptr);

    bool usesDataLink() const { return m_usesDataLink; }
    vcl::RadioButton* strRadioButton() const { return m_strRadio; }
    vcl::RadioButton* dataLinkRadioButton() const { return m_linkRadio; }
    vcl::Edit* connectionStrEdit() const { return m_connEdit; }
    vcl::Edit* fileNameEdit() const { return m_fileEdit; }
    vcl::ComboBox* sourceCombo() const { return m_sourceCombo; }
    vcl::Button* okButton() const { return m_ok; }
    vcl::Button* cancelButton() const { return m_cancel; }
    vcl::Button* buildButton() const { return m_build; }

private:
    void browseFile();

    vcl::GroupBox* m_group;
    vcl::RadioButton* m_strRadio;
    vcl::RadioButton* m_linkRadio;
    vcl::Edit* m_connEdit;
    vcl::ComboBox* m_sourceCombo;
    vcl::Button* m_build;
    vcl::Edit* m_fileEdit;
    vcl::Button* m_browse;
    vcl::Button* m_udlFolder;
    vcl::Button* m_ok;
    vcl::Button* m_cancel;
    bool m_usesDataLink = false;
    QString m_dataLinkFile;
};

QString EditConnectionString(const QString& connectionString);
// The dialog while EditConnectionString runs (the script variable ConnectionEditor).
TConnectionEditor* currentConnectionEditor();

} // namespace vmo::ado
