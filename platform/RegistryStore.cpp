/*
 * Keeps a registry-like tree of keys and string values under two roots in memory and persists it
 * as a text file. Every public call first loads the file, once and lazily, and each change
 * rewrites the whole file through save. Keys and value names match regardless of case but keep the
 * spelling first used. One shared instance is created on first use with the settings-folder path,
 * and it can be repointed to another file without replacing the object.
 */
#include "platform/RegistryStore.h"

#include "platform/Folders.h"
#include "platform/RegistryText.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QTextStream>
#include <map>
#include <vector>

// File format, one line each:
//   [HKEY_CLASSES_ROOT\key\sub]     a key (written for every key, so empty keys survive)
//   @="text"                        the key's default value
//   "name"="text"                   a named value
// Names and values are quoted; inside quotes \\, \", \n and \r stand for themselves, so any
// text round-trips. Lines starting with ";" are comments.

namespace {

struct Node
{
    QString name;
    // Values are listed and written in the order they were added; lookup is a linear,
    // case-insensitive scan.
    std::vector<std::pair<QString, QString>> values;   // creation order, names compared lower-case
    // std::map keeps children sorted by lower-cased name, so sub-key listings and the written file
    // follow that order rather than creation order.
    std::map<QString, std::unique_ptr<Node>> children; // keyed by lower-case name

    int valueIndex(const QString &valueName) const
    {
        // Example: "Path" and "PATH" give the same index; the answer is -1 when no value matches.
        const QString wanted = valueName.toLower();
        for (size_t i = 0; i < values.size(); ++i)
            if (values[i].first.toLower() == wanted)
                return int(i);
        return -1;
    }
};

const char *rootName(RegistryRoot root)
{
    // Any root other than ClassesRoot is written as the current-user root.
    return root == RegistryRoot::ClassesRoot ? "HKEY_CLASSES_ROOT" : "HKEY_CURRENT_USER";
}

QStringList splitKey(const QString &key)
{
    return key.split(QLatin1Char('\\'), Qt::SkipEmptyParts);
}

QString quoted(const QString &text)
{
    QString out;
    out.reserve(text.size() + 2);
    // Example: He said "hi" is written as "He said \"hi\"".
    out += QLatin1Char('"');
    for (QChar c : text) {
        if (c == QLatin1Char('\\'))
            out += QStringLiteral("\\\\");
        else if (c == QLatin1Char('"'))
            out += QStringLiteral("\\\"");
        else if (c == QLatin1Char('\n'))
            out += QStringLiteral("\\n");
        else if (c == QLatin1Char('\r'))
            out += QStringLiteral("\\r");
        else
            out += c;
    }
    out += QLatin1Char('"');
    return out;
}

// Key names are single-line; a line break inside one would split the section header.
QString keyPart(const QString &name)
{
    QString part = name;
    // Both kinds of line break become spaces, so a name holding "a", a new line and "b" is stored
    // as "a b".
    part.replace(QLatin1Char('\n'), QLatin1Char(' ')).replace(QLatin1Char('\r'), QLatin1Char(' '));
    return part;
}

} // namespace

struct RegistryStore::Data
{
    QString path;
    bool loaded = false;
    // Index 0 holds the classes root and index 1 the current-user root, as root() selects.
    Node roots[2];

    Node &root(RegistryRoot which) { return roots[which == RegistryRoot::ClassesRoot ? 0 : 1]; }

    void clear()
    {
        // The root nodes themselves stay; only their values and children go.
        for (Node &r : roots) {
            r.values.clear();
            r.children.clear();
        }
    }

    Node *find(RegistryRoot which, const QString &key)
    {
        Node *node = &root(which);
        // Each level is matched by lower-cased name, and any missing level answers null; nothing
        // is ever created here.
        for (const QString &part : splitKey(key)) {
            auto it = node->children.find(part.toLower());
            if (it == node->children.end())
                return nullptr;
            node = it->second.get();
        }
        return node;
    }

    // Creates missing keys; created is set when anything was added.
    Node *make(RegistryRoot which, const QString &key, bool &created)
    {
        Node *node = &root(which);
        for (const QString &raw : splitKey(key)) {
            // Both the stored name and its lower-cased map key come from the line-break-free part,
            // so a later spelling with different case reuses the node and keeps the first
            // spelling.
            const QString part = keyPart(raw);
            auto &slot = node->children[part.toLower()];
            if (!slot) {
                slot = std::make_unique<Node>();
                slot->name = part;
                created = true;
            }
            node = slot.get();
        }
        return node;
    }

    void load()
    {
        if (loaded)
            return;
        // Marked loaded before reading, so a missing or unreadable file leaves an empty tree that
        // is not read again until reload or setDefaultPath.
        loaded = true;
        // Clearing first lets reload discard changes held only in memory.
        clear();
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            return;
        Node *current = nullptr;
        RegistryTextHandler handler;
        // A removal header or a header for an unknown root leaves current null and answers false;
        // the answer is true only when a node is ready to take values.
        handler.key = [&](const QString &rootText, const QString &key, bool remove) {
            bool created = false;
            current = nullptr;
            if (remove)
                return false;
            if (rootText == QLatin1String(rootName(RegistryRoot::ClassesRoot)))
                current = make(RegistryRoot::ClassesRoot, key, created);
            else if (rootText == QLatin1String(rootName(RegistryRoot::CurrentUser)))
                current = make(RegistryRoot::CurrentUser, key, created);
            return current != nullptr;
        };
        handler.value = [&](const QString &name, const QString &text) {
            int pos = 0;
            // The value text is parsed as a quoted string in the store dialect, and text that does
            // not parse is skipped.
            const auto data = readRegistryQuoted(text, pos, RegistryDialect::Store);
            if (!data)
                return;
            // A value name repeated in the file replaces the earlier data in its first position.
            const int index = current->valueIndex(name);
            if (index >= 0)
                current->values[index].second = *data;
            else
                current->values.emplace_back(name, *data);
        };
        readRegistryText(QString::fromUtf8(file.readAll()), RegistryDialect::Store, handler);
    }

    void write(QTextStream &out, const Node &node, const QString &fullName) const
    {
        // Children follow their parent's values with the full backslash-joined path, so a child
        // Foo of the classes root becomes [HKEY_CLASSES_ROOT\Foo].
        out << '[' << fullName << "]\n";
        for (const auto &[name, data] : node.values) {
            // An empty value name is the key's default value, written as @.
            out << (name.isEmpty() ? QStringLiteral("@") : quoted(name)) << '=' << quoted(data)
                << '\n';
        }
        out << '\n';
        for (const auto &entry : node.children)
            write(out, *entry.second, fullName + QLatin1Char('\\') + entry.second->name);
    }
};

namespace {
QString &defaultPathOverride()
{
    static QString path;
    return path;
}
std::unique_ptr<RegistryStore> &sharedStore()
{
    static std::unique_ptr<RegistryStore> store;
    return store;
}
QString defaultPath()
{
    return defaultPathOverride().isEmpty()
               ? Folders::settingsFolder() + QStringLiteral("registry.ini")
               : defaultPathOverride();
}
} // namespace

RegistryStore::RegistryStore(const QString &filePath) : d(std::make_unique<Data>())
{
    d->path = filePath;
}

RegistryStore::~RegistryStore() = default;

RegistryStore &RegistryStore::instance()
{
    auto &store = sharedStore();
    // Created on first use; a setDefaultPath call made earlier has only set the override, which is
    // picked up here.
    if (!store)
        store = std::make_unique<RegistryStore>(defaultPath());
    return *store;
}

void RegistryStore::setDefaultPath(const QString &filePath)
{
    defaultPathOverride() = filePath;
    // Repointing keeps the one object alive, so references handed out stay valid.
    if (auto &store = sharedStore()) {
        store->d->path = defaultPath();
        // Clearing loaded makes the next call read the new file, and the old tree is discarded
        // then.
        store->d->loaded = false;
    }
}

std::optional<QString> RegistryStore::value(RegistryRoot root, const QString &key,
                                            const QString &name) const
{
    // value is const, yet loading still fills the tree through the pointer to Data.
    d->load();
    const Node *node = d->find(root, key);
    if (!node)
        return std::nullopt;
    const int index = node->valueIndex(name);
    if (index < 0)
        return std::nullopt;
    return node->values[index].second;
}

void RegistryStore::setValue(RegistryRoot root, const QString &key, const QString &name,
                             const QString &data)
{
    d->load();
    bool created = false;
    // Missing keys along the path are created, so setting a value on a new key also creates the
    // key and its parents.
    Node *node = d->make(root, key, created);
    const int index = node->valueIndex(name);
    if (index >= 0) {
        // An unchanged value on an existing key skips the write to disk.
        if (node->values[index].second == data && !created)
            return;
        node->values[index].second = data;
    } else {
        node->values.emplace_back(name, data);
    }
    save();
}

void RegistryStore::deleteValue(RegistryRoot root, const QString &key, const QString &name)
{
    d->load();
    Node *node = d->find(root, key);
    if (!node)
        return;
    const int index = node->valueIndex(name);
    if (index < 0)
        return;
    // Erasing keeps the remaining values in their order.
    node->values.erase(node->values.begin() + index);
    save();
}

bool RegistryStore::keyExists(RegistryRoot root, const QString &key) const
{
    d->load();
    return d->find(root, key) != nullptr;
}

void RegistryStore::createKey(RegistryRoot root, const QString &key)
{
    d->load();
    bool created = false;
    d->make(root, key, created);
    // Only a key that did not exist before causes a write.
    if (created)
        save();
}

bool RegistryStore::deleteKey(RegistryRoot root, const QString &key)
{
    d->load();
    const QStringList parts = splitKey(key);
    if (parts.isEmpty())
        return false; // the roots themselves stay
    // The parent is looked up from every part but the last; for a\b\c that is a\b.
    Node *parent =
        d->find(root, QStringList(parts.mid(0, parts.size() - 1)).join(QLatin1Char('\\')));
    if (!parent)
        return false;
    auto it = parent->children.find(parts.last().toLower());
    // Only a key without sub-keys is removed, and its values go with it; a missing key also
    // answers false.
    if (it == parent->children.end() || !it->second->children.empty())
        return false;
    parent->children.erase(it);
    save();
    return true;
}

QStringList RegistryStore::subKeyNames(RegistryRoot root, const QString &key) const
{
    d->load();
    QStringList names;
    if (const Node *node = d->find(root, key))
        for (const auto &entry : node->children)
            names.append(entry.second->name);
    return names;
}

QStringList RegistryStore::valueNames(RegistryRoot root, const QString &key) const
{
    d->load();
    QStringList names;
    if (const Node *node = d->find(root, key))
        for (const auto &entry : node->values)
            names.append(entry.first);
    return names;
}

QString RegistryStore::filePath() const
{
    return d->path;
}

void RegistryStore::reload()
{
    d->loaded = false;
    // Reading the file again drops any in-memory changes that are not in it.
    d->load();
}

void RegistryStore::save() const
{
    // Parent folders are created so that the first save into a fresh settings folder can open its
    // file.
    QDir().mkpath(QFileInfo(d->path).absolutePath());
    QString text;
    {
        QTextStream out(&text);
        out << "; Kestra registry store\n\n";
        // The classes root is written before the current-user root, each with its whole subtree.
        for (RegistryRoot which : {RegistryRoot::ClassesRoot, RegistryRoot::CurrentUser})
            d->write(out, d->root(which), QString::fromLatin1(rootName(which)));
    }
    // Written to a temporary file and renamed over the old one, so a crash never leaves half.
    QSaveFile file(d->path);
    // When the file cannot be opened, nothing is written and the change stays in memory only.
    if (!file.open(QIODevice::WriteOnly))
        return;
    file.write(text.toUtf8());
    file.commit();
}
