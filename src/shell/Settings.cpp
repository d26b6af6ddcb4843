/*
 * Keeps typed settings, reads them from an ini file and writes them back. Each setter that really
 * changes an item calls changed, which goes to the collection's update and then to the store's
 * settingsChanged. That fires OnChange and, with AutoSave, writes every setting.
 * BeginUpdate/EndUpdate on the collection gather the changes of a bulk operation into one
 * notification. Load and save bracket the ini file with beginUpdate, so one pass sees or writes
 * one state of the file.
 */
#include "shell/Settings.h"

#include "classlib/Exception.h"
#include "classlib/IniFile.h"
#include "shell/Encrypt.h"

namespace qd {

namespace {

// True only on a real change, so setters notify only when a value differs.
template <typename T> bool assignIfDifferent(T &field, const T &value)
{
    if (field == value)
        return false;
    field = value;
    return true;
}

} // namespace

// ---- TSettingItem

TSettingItem::TSettingItem(TSettingCollection *collection)
    : m_collection(collection)
{
}

// -1 for an item with no collection, or one its collection no longer holds.
int TSettingItem::Index() const
{
    return m_collection ? m_collection->IndexOf(this) : -1;
}

QString TSettingItem::DisplayName() const
{
    return m_name.isEmpty() ? QStringLiteral("TSettingItem") : m_name;
}

void TSettingItem::changed()
{
    if (m_collection)
        m_collection->update();
}

#define QD_SETTING_SETTER(Setter, field, Type)                                                     \
    void TSettingItem::Setter(Type value)                                                          \
    {                                                                                              \
        if (assignIfDifferent(field, value))                                                       \
            changed();                                                                             \
    }

QD_SETTING_SETTER(SetName, m_name, const QString &)
QD_SETTING_SETTER(SetShortDesc, m_shortDesc, const QString &)
QD_SETTING_SETTER(SetLongDesc, m_longDesc, const QString &)
QD_SETTING_SETTER(SetDataType, m_dataType, TSettingType)
QD_SETTING_SETTER(SetMax, m_max, qint32)
QD_SETTING_SETTER(SetMin, m_min, qint32)
QD_SETTING_SETTER(SetStorage, m_storage, TSettingStorage)
QD_SETTING_SETTER(SetKey, m_key, const QString &)
QD_SETTING_SETTER(SetFieldName, m_fieldName, const QString &)
QD_SETTING_SETTER(SetDisplay, m_display, bool)
QD_SETTING_SETTER(SetDefaultValue, m_defaultValue, const QString &)
QD_SETTING_SETTER(SetValueOptions, m_valueOptions, const QString &)

#undef QD_SETTING_SETTER

void TSettingItem::SetValue(const Variant &value)
{
    // An enciphered item compares cipher texts, so giving it the text it already holds is no
    // change either.
    const Variant stored = m_dataType == stEncrypted && !value.IsUnassigned()
        ? Variant(EncryptString(value.AsString().toUtf8(), m_password, true, false))
        : value;
    // Either side unassigned always counts as a change. An unassigned item given a value, or a
    // value cleared to unassigned, is stored and notified.
    if (!m_value.IsUnassigned() && !stored.IsUnassigned() && m_value == stored)
        return;
    m_value = stored;
    changed();
}

QString TSettingItem::GetDecryptedValue() const
{
    QByteArray plain;
    // Deciphers the raw stored bytes with the item's own password. An unassigned value deciphers
    // whatever AsBytes gives for it.
    DecryptString(m_value.AsBytes(), plain, m_password, true, false);
    return QString::fromUtf8(plain);
}

SettingFont TSettingItem::GetFont() const
{
    SettingFont font;
    // A non-font item or an empty value keeps the default-constructed font.
    if (m_dataType == stFont) {
        const QString text = m_value.AsString();
        if (!text.isEmpty())
            SettingStringToFont(text, font);
    }
    return font;
}

void TSettingItem::SetFont(const SettingFont &font)
{
    SetValue(FontToSettingString(font));
}

bool TSettingItem::GetBoolDefault() const
{
    // Case is ignored: "true" and "True" give true, while "1" or "yes" give false.
    return m_defaultValue.toUpper() == u"TRUE";
}

int TSettingItem::GetIntDefault() const
{
    bool ok = false;
    // Base 10 only: "12" gives 12, while "0x10", "abc" or an empty default give 0.
    const int value = m_defaultValue.toInt(&ok, 10);
    return ok ? value : 0;
}

QString TSettingItem::GetStringDefault() const
{
    return m_defaultValue;
}

void TSettingItem::Assign(const TSettingItem &source)
{
    if (&source == this)
        return;
    // Up to thirteen setters may each notify; the bracket turns them into at most one
    // notification.
    if (m_collection)
        m_collection->BeginUpdate();
    SetName(source.m_name);
    SetShortDesc(source.m_shortDesc);
    SetLongDesc(source.m_longDesc);
    SetDataType(source.m_dataType);
    SetMax(source.m_max);
    SetMin(source.m_min);
    SetStorage(source.m_storage);
    SetKey(source.m_key);
    SetFieldName(source.m_fieldName);
    SetDisplay(source.m_display);
    SetDefaultValue(source.m_defaultValue);
    SetValueOptions(source.m_valueOptions);
    // Set directly, so the password never notifies and never counts as a change.
    m_password = source.m_password;
    // The value as it stands: an enciphered one is not enciphered again.
    if (!(m_value == source.m_value) || m_value.Kind() != source.m_value.Kind()) {
        m_value = source.m_value;
        changed();
    }
    if (m_collection)
        m_collection->EndUpdate();
}

// ---- TSettingCollection

TSettingCollection::TSettingCollection(TSettings *owner)
    : m_owner(owner)
{
}

TSettingCollection::~TSettingCollection() = default;

TSettingItem *TSettingCollection::Items(int index) const
{
    if (index < 0 || index >= Count())
        throw Exception(QStringLiteral("List index out of bounds (%1)").arg(index));
    return m_items[size_t(index)].get();
}

TSettingItem *TSettingCollection::Add()
{
    m_items.push_back(std::make_unique<TSettingItem>(this));
    update();
    return m_items.back().get();
}

void TSettingCollection::Delete(int index)
{
    // Called only to raise for an index out of range before erase touches the vector.
    Items(index);
    m_items.erase(m_items.begin() + index);
    update();
}

void TSettingCollection::Clear()
{
    // Clearing an empty collection sends no notification.
    if (m_items.empty())
        return;
    m_items.clear();
    update();
}

int TSettingCollection::IndexOf(const TSettingItem *item) const
{
    for (size_t i = 0; i < m_items.size(); ++i)
        if (m_items[i].get() == item)
            return int(i);
    return -1;
}

void TSettingCollection::BeginUpdate()
{
    ++m_updateCount;
}

void TSettingCollection::EndUpdate()
{
    // An EndUpdate without a BeginUpdate does nothing. Only the outermost EndUpdate notifies, and
    // only when something changed inside the bracket. With two nested brackets, the first
    // EndUpdate just lowers the count to 1.
    if (m_updateCount == 0 || --m_updateCount > 0 || !m_changedInUpdate)
        return;
    m_changedInUpdate = false;
    if (m_owner)
        m_owner->settingsChanged();
}

void TSettingCollection::update()
{
    // Inside a bracket the change is only recorded for EndUpdate.
    if (m_updateCount > 0) {
        m_changedInUpdate = true;
        return;
    }
    if (m_owner)
        m_owner->settingsChanged();
}

// ---- TSettings

TSettings::TSettings()
    : m_settings(this)
{
}

TSettings::~TSettings() = default;

void TSettings::settingsChanged()
{
    // OnChange runs before the save. With AutoSave and no file named, SaveSettings raises from
    // iniFile.
    if (OnChange)
        OnChange(this);
    if (m_autoSave)
        SaveSettings();
}

void TSettings::SetActive(bool value)
{
    if (m_active == value)
        return;
    // Set before loading or saving, so a notification raised by the load already sees the new
    // state.
    m_active = value;
    // Without a file there is nothing to read or write yet; naming one reads it when active.
    if (!m_iniFile)
        return;
    if (value)
        LoadSettings();
    else
        SaveSettings();
}

void TSettings::SetIniFileName(const QString &value)
{
    if (value == m_iniFileName)
        return;
    // The old reader is dropped first, so an empty name leaves no file and later loads and saves
    // raise.
    m_iniFile.reset();
    m_iniFileName = value;
    if (value.isEmpty())
        return;
    m_iniFile = std::make_unique<TIniFile>(value);
    // A save writes every setting, so a file that holds none lost them all (a crash or a full
    // disk while it was written): security switched on would silently be off.
    m_iniFile->SetEmptyIsDamage(true);
    if (m_active)
        LoadSettings();
}

TIniFile &TSettings::iniFile() const
{
    if (!m_iniFile)
        throw Exception(QStringLiteral("No settings file has been named."));
    return *m_iniFile;
}

TSettingItem *TSettings::FindSetting(const QString &name) const
{
    for (int i = 0; i < m_settings.Count(); ++i) {
        TSettingItem *item = m_settings.Items(i);
        // Items are searched in collection order, so with two names equal but for case the first
        // one wins.
        if (item->Name().compare(name, Qt::CaseInsensitive) == 0)
            return item;
    }
    throw Exception(QStringLiteral("Setting value %1 not found.").arg(name));
}

void TSettings::LoadSettings()
{
    TIniFile &ini = iniFile();
    // One notification for the whole read, not one per item; and every item from one state of
    // the file (the bracket reads it once), even if another instance saves it meanwhile.
    m_settings.BeginUpdate();
    // The collection bracket opens before the ini one and closes after it. The single
    // notification, which with AutoSave starts a save, therefore comes only after the ini bracket
    // is closed.
    ini.beginUpdate();
    try {
        for (int i = 0; i < m_settings.Count(); ++i) {
            TSettingItem *item = m_settings.Items(i);
            if (item->Storage() == ssIniFile)
                ReadItem(*item);
        }
    } catch (...) {
        ini.cancelUpdate();
        m_settings.EndUpdate();
        throw;
    }
    // Both paths end the read bracket with cancelUpdate. SaveSettings ends a good pass with
    // endUpdate instead.
    ini.cancelUpdate();
    m_settings.EndUpdate();
}

void TSettings::SaveSettings()
{
    TIniFile &ini = iniFile();
    // No collection bracket: writing changes no item, so nothing is notified.
    ini.beginUpdate();
    try {
        for (int i = 0; i < m_settings.Count(); ++i) {
            TSettingItem *item = m_settings.Items(i);
            if (item->Storage() == ssIniFile)
                WriteItem(*item);
        }
    } catch (...) {
        ini.cancelUpdate();
        throw;
    }
    ini.endUpdate();
}

// An item without a name or section has no place in the file: it is neither read nor written.
static bool storedInIniFile(const TSettingItem &item)
{
    // The section is trimmed and the name is not: a section of blanks is skipped, a name of blanks
    // is kept.
    return !item.Name().isEmpty() && !item.Key().trimmed().isEmpty() && item.Storage() == ssIniFile;
}

void TSettings::ReadItem(TSettingItem &item)
{
    if (!storedInIniFile(item))
        return;
    const TIniFile &ini = iniFile();
    const QString &section = item.Key();
    const QString &key = item.Name();
    switch (item.DataType()) {
    case stBoolean:
        // Plain types go through SetValue and notify when the value read differs.
        item.SetValue(ini.ReadBool(section, key, item.GetBoolDefault()));
        break;
    case stInteger:
        item.SetValue(ini.ReadInteger(section, key, item.GetIntDefault()));
        break;
    case stString:
    case stFont:
    case stDropList:
        item.SetValue(ini.ReadString(section, key, item.GetStringDefault()));
        break;
    case stEncrypted:
        // The file holds cipher text. SetValue would encipher it again, so it is stored as it is.
        item.setStoredValue(
            DecodeDecimalCodes(ini.ReadString(section, key, item.GetStringDefault())));
        break;
    }
}

void TSettings::WriteItem(TSettingItem &item)
{
    if (!storedInIniFile(item))
        return;
    TIniFile &ini = iniFile();
    const QString &section = item.Key();
    const QString &key = item.Name();
    const Variant &value = item.Value();
    switch (item.DataType()) {
    case stBoolean:
        ini.WriteBool(section, key, value.AsBoolean());
        break;
    case stInteger:
        ini.WriteInteger(section, key, value.toInt());
        break;
    case stString:
    case stFont:
    case stDropList:
        ini.WriteString(section, key, value.AsString());
        break;
    case stEncrypted:
        // The cipher bytes are written in the text form that ReadItem turns back with
        // DecodeDecimalCodes.
        ini.WriteString(section, key, EncodeDecimalCodes(value.AsBytes()));
        break;
    }
}

void TSettings::Assign(const TSettings &source)
{
    if (&source == this)
        return;
    // Clear and each Add would each notify; the bracket makes one notification of the whole copy.
    m_settings.BeginUpdate();
    try {
        m_settings.Clear();
        for (int i = 0; i < source.m_settings.Count(); ++i)
            m_settings.Add()->Assign(*source.m_settings.Items(i));
    } catch (...) {
        m_settings.EndUpdate();
        throw;
    }
    m_settings.EndUpdate();
}

QStringList ChangedSettingNames(const TSettings &before, const TSettings &after)
{
    QStringList changed;
    const TSettingCollection &items = after.Settings();
    // Only after's items are walked, in its order. Unnamed items are skipped, and each is compared
    // with the first of before's whose name matches ignoring case. Example: before has
    // "Debug"=true and after has "debug"=false, so "debug" is listed.
    for (int i = 0; i < items.Count(); ++i) {
        const TSettingItem *item = items.Items(i);
        if (item->Name().isEmpty())
            continue;
        const TSettingItem *old = nullptr;
        for (int j = 0; j < before.Settings().Count() && !old; ++j)
            if (before.Settings().Items(j)->Name().compare(item->Name(), Qt::CaseInsensitive) == 0)
                old = before.Settings().Items(j);
        if (!old || !(old->Value() == item->Value()))
            changed.append(item->Name());
    }
    return changed;
}

} // namespace qd
