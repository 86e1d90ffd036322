#pragma once
// A small hierarchical key store with the shape of the Windows registry: keys named by
// "\"-separated paths under a root, each holding named string values ("" is the default value)
// and sub-keys. Names compare without regard to case and keep the case they were created with.
// The store is saved as settingsFolder() + "registry.ini" after every change.

#include <QString>
#include <QStringList>
#include <memory>
#include <optional>

enum class RegistryRoot { ClassesRoot, CurrentUser };

class RegistryStore
{
public:
    explicit RegistryStore(const QString &filePath);
    ~RegistryStore();

    // The store of this user (Folders::settingsFolder() + "registry.ini"). Tests may point it
    // at another file with setDefaultPath.
    static RegistryStore &instance();
    static void setDefaultPath(const QString &filePath);

    std::optional<QString> value(RegistryRoot root, const QString &key, const QString &name) const;
    void setValue(RegistryRoot root, const QString &key, const QString &name,
                  const QString &data); // creates missing keys
    void deleteValue(RegistryRoot root, const QString &key, const QString &name);
    bool keyExists(RegistryRoot root, const QString &key) const;
    void createKey(RegistryRoot root, const QString &key);
    // Deletes key when it has no sub-keys; false otherwise.
    bool deleteKey(RegistryRoot root, const QString &key);
    QStringList subKeyNames(RegistryRoot root, const QString &key) const;
    QStringList valueNames(RegistryRoot root, const QString &key) const;

    QString filePath() const;
    void reload();

private:
    struct Data;
    std::unique_ptr<Data> d;
    void save() const;
};
