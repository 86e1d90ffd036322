/*
 * Carries out the ZipWriter operations of the ZIP engine: adding, removing, renaming, setting the
 * comment and making a self-extractor. add, remove, rename and setComment each open the archive
 * through a ChangeTarget, which makes a working file beside the real archive for a libzip handle
 * to change. The shared finish then commits that handle, with libzip's progress and cancel
 * callbacks wired to the Events object. After a successful commit, the ChangeTarget puts back any
 * stub and renames the result over the archive. makeSfx works without libzip: it writes the stub,
 * a settings block and the archive into a partial file and renames that over the target.
 */
#include "modules/zipdll/ZipWriter.h"

#include "modules/common/ZipArchiveFile.h"

#include "platform/files/SafeReplace.h"

#include <QFile>
#include <QFileInfo>
#include <cerrno>
#include <unistd.h>

namespace ZipModules {

using namespace ZipEngine;

namespace {

// Shared with onProgress through libzip's callback state. total is the byte count of the queued
// files and reported is what has been passed on so far, so each report carries only the increase.
struct ProgressState
{
    Events *events;
    QString archive;
    qint64 total;
    qint64 reported;
};

// With total 5000 and fraction 0.4, done is 2000; if 1500 had been reported, 500 is passed on.
// Only increases are reported.
void onProgress(zip_t *, double fraction, void *data)
{
    auto *state = static_cast<ProgressState *>(data);
    const qint64 done = qint64(fraction * double(state->total));
    if (done > state->reported) {
        state->events->progress(ProgressBlock, state->archive, done - state->reported);
        state->reported = done;
    }
}

// A non-zero answer tells libzip to stop writing.
int onCancel(zip_t *, void *data)
{
    return static_cast<Events *>(data)->cancelled() ? 1 : 0;
}

// encodeName and decodeName convert between QString and the local 8-bit form of file names.
std::string encoded(const QString &path)
{
    return QFile::encodeName(path).toStdString();
}

QString decoded(const std::string &path)
{
    return QFile::decodeName(path.c_str());
}

// A temporary beside real for a copy of ours; empty (after a message) when none can be made.
QString newTemporary(const std::string &real, Events &events)
{
    std::string name;
    const int fd = SafeReplace::createTemporary(real, name);
    // The message names the folder part of real, where the temporary would have been made.
    if (fd < 0) {
        events.message(CodeWriteFailed, QString::fromStdString(SafeReplace::errorText(
                                            errno, real.substr(0, real.rfind('/')))));
        return {};
    }
    ::close(fd);
    return decoded(name);
}

// The file a change works on: a temporary beside the archive's real file (a hard link to it,
// which libzip replaces rather than rewrites, or a copy), renamed over the archive at the end
// with its mode and owner. A failure or a kill leaves the archive as it was, and a later run
// removes the temporaries of a killed one (libzip's own are named after ours). An archive
// behind a stub (a self-extractor) is changed as a plain ZIP copy, and the stub is put back in
// front of the result, so the program keeps working.
class ChangeTarget
{
public:
    // Removes the working file whatever happened. With a stub, the plain ZIP copy is still there
    // after the rename and is removed here.
    ~ChangeTarget()
    {
        if (!m_work.isEmpty())
            QFile::remove(m_work); // a link or a copy of ours, never the archive
    }

    // Opens the archive for changing; reports and answers null when that is not possible.
    ZipHandle open(const QString &archive, bool create, Events &events)
    {
        m_archive = archive;
        // The file behind the archive's name, beside which every temporary is made and which the
        // result replaces.
        m_real = SafeReplace::realTarget(encoded(archive));
        m_existed = QFileInfo::exists(archive);
        if (!create && !m_existed) {
            events.message(CodeArchiveNotFound, archive);
            return {};
        }
        // A stub is looked for only in an archive that exists.
        m_stubLength = m_existed ? stubLength(archive) : 0;
        if (m_stubLength > 0) {
            const bool adjusted = unadjustedStubLength(archive) == 0;
            m_work = newTemporary(m_real, events);
            if (m_work.isEmpty())
                return {};
            QFile in(archive);
            QFile out(m_work);
            bool ok = in.open(QIODevice::ReadOnly) && out.open(QIODevice::WriteOnly);
            // The stub is read first in both cases. An unadjusted archive is therefore copied from
            // the byte after the stub, which leaves a plain ZIP.
            m_stub = ok ? in.read(m_stubLength) : QByteArray();
            // An adjusted archive is copied whole (its offsets count the stub); libzip writes
            // the changed copy without it.
            if (adjusted)
                ok = ok && in.seek(0);
            while (ok && !in.atEnd()) {
                const QByteArray chunk = in.read(1 << 20);
                ok = out.write(chunk) == chunk.size();
            }
            ok = ok && out.flush();
            // A stub shorter than m_stubLength counts as a failure too.
            if (!ok || m_stub.size() != m_stubLength) {
                events.message(CodeSfxHeader, archive + QStringLiteral(": ") + out.errorString());
                return {};
            }
        } else if (m_existed) {
            std::string work;
            if (!SafeReplace::temporaryCopy(m_real, work)) {
                events.message(CodeWriteFailed,
                               QString::fromStdString(SafeReplace::errorText(errno, m_real)));
                return {};
            }
            m_work = decoded(work);
        } else {
            // libzip makes the new archive under this name itself.
            m_work = newTemporary(m_real, events);
            if (m_work.isEmpty())
                return {};
            QFile::remove(m_work);
        }
        int error = 0;
        // The handle always works on m_work and never on the archive itself.
        ZipHandle handle = openZip(m_work, create ? ZIP_CREATE : 0, error);
        if (!handle)
            events.message(CodeCantList, archive + QStringLiteral(": ") + libzipErrorText(error));
        return handle;
    }

    // Puts the stub back in front of the changed ZIP and renames the result over the archive.
    bool finish(Events &events)
    {
        QString result = m_work;
        // libzip leaves an unchanged archive alone: a copy still behind its stub was not changed
        // and the archive stays as it is; a new archive with nothing in it is not made.
        if (m_stubLength > 0 && stubLength(m_work) > 0)
            return true;
        if (!QFileInfo::exists(m_work))
            return true;
        // With a stub, the changed ZIP is copied after the stub into a second temporary. For
        // example, a 40000-byte stub and a 1000-byte ZIP give a 41000-byte result, and m_work is
        // left for the destructor.
        if (m_stubLength > 0) {
            result = newTemporary(m_real, events);
            if (result.isEmpty())
                return false;
            QFile in(m_work);
            QFile out(result);
            bool ok = in.open(QIODevice::ReadOnly) && out.open(QIODevice::WriteOnly) &&
                      out.write(m_stub) == m_stub.size();
            while (ok && !in.atEnd()) {
                const QByteArray chunk = in.read(1 << 20);
                ok = out.write(chunk) == chunk.size();
            }
            ok = ok && out.flush();
            const QString problem = out.errorString();
            out.close();
            // The partial result is removed, so no half-written temporary remains.
            if (!ok) {
                QFile::remove(result);
                events.message(CodeWriteFailed, m_archive + QStringLiteral(": ") + problem);
                return false;
            }
        }
        // Without a stub, m_work itself is the file renamed over the real archive.
        if (!SafeReplace::commit(encoded(result), m_real)) {
            events.message(CodeWriteFailed,
                           QString::fromStdString(SafeReplace::errorText(errno, m_real)));
            return false;
        }
        return true;
    }

    QString archive() const { return m_archive; }

private:
    QString m_archive;
    std::string m_real;
    QString m_work;
    // The stub bytes kept by open, written back by finish.
    QByteArray m_stub;
    // Byte count of the stub in front of the ZIP, or 0 when there is none. It decides both the
    // copy made in open and the restore in finish.
    qint64 m_stubLength = 0;
    bool m_existed = false;
};

// A failed commit skips target.finish, so the archive is not replaced. ProgressEnd is sent in
// every case. state lives in this frame and is used only during commit.
bool finish(ZipHandle &handle, ChangeTarget &target, Events &events, qint64 total)
{
    ProgressState state{&events, target.archive(), total, 0};
    // 0.01 asks libzip to call back at steps of at least one hundredth.
    zip_register_progress_callback_with_state(handle.get(), 0.01, onProgress, nullptr, &state);
    zip_register_cancel_callback_with_state(handle.get(), onCancel, nullptr, &events);
    QString error;
    bool ok = commit(handle, error);
    // A stop leaves the archive as it was: libzip drops its unfinished temporary file.
    if (!ok && events.cancelled())
        events.message(CodeCancelled,
                       target.archive() + QStringLiteral(": stopped by the user, not changed"));
    else if (!ok)
        events.message(CodeWriteFailed, target.archive() + QStringLiteral(": ") + error);
    ok = ok && target.finish(events);
    events.progress(ProgressEnd, target.archive(), 0);
    return ok;
}

} // namespace

// Refuses encryption without a password before touching anything. It then queues each source under
// its stored name and commits once at the end. Only queued files count toward total, and with move
// they are deleted after a successful commit.
bool ZipWriter::add(const AddRequest &request, Events &events)
{
    if (request.encrypt && request.password.isEmpty()) {
        events.message(CodeWriteFailed,
                       request.archive + QStringLiteral(": encryption needs a password; nothing "
                                                        "was added"));
        return false;
    }
    ChangeTarget target;
    ZipHandle handle = target.open(request.archive, true, events);
    if (!handle)
        return false;
    zip_t *za = handle.get();

    qint64 total = 0;
    QStringList added;
    for (const AddItem &item : request.items) {
        const QFileInfo source(item.source);
        if (!source.isFile()) {
            events.message(CodeNotice, item.source + QStringLiteral(": not found"));
            continue;
        }
        const QByteArray stored = item.stored.toUtf8();
        const zip_int64_t existing = zip_name_locate(za, stored.constData(), ZIP_FL_ENC_GUESS);
        // Freshening needs an existing entry. Both freshening and updating keep an entry unless
        // its file is at least two seconds newer: with a stored time of 1000, a file at 1001 keeps
        // the entry and one at 1002 replaces it.
        if (request.freshen || request.update) {
            if (request.freshen && existing < 0)
                continue;
            if (existing >= 0) {
                zip_stat_t st;
                // The stored time has two-second steps: only a clearly newer file replaces it.
                if (zip_stat_index(za, zip_uint64_t(existing), 0, &st) == 0 &&
                    (st.valid & ZIP_STAT_MTIME) &&
                    source.lastModified().toSecsSinceEpoch() <= qint64(st.mtime) + 1)
                    continue;
            }
        }
        zip_error_t error;
        zip_error_init(&error);
        // On a null source the item is reported as unreadable and skipped; the error details are
        // not used.
        zip_source_t *data =
            zip_source_file_create(QFile::encodeName(item.source).constData(), 0, -1, &error);
        zip_error_fini(&error);
        if (!data) {
            events.message(CodeNotice, item.source + QStringLiteral(": cannot read"));
            continue;
        }
        const zip_int64_t index =
            zip_file_add(za, stored.constData(), data, ZIP_FL_OVERWRITE | ZIP_FL_ENC_UTF_8);
        if (index < 0) {
            zip_source_free(data);
            events.message(CodeInternal, item.stored + QStringLiteral(": ") +
                                             QString::fromUtf8(zip_strerror(za)));
            continue;
        }
        const zip_uint64_t i = zip_uint64_t(index);
        // Level 0 or below stores; levels above 9 are clamped, so 12 deflates at 9.
        if (request.level <= 0)
            zip_set_file_compression(za, i, ZIP_CM_STORE, 0);
        else
            zip_set_file_compression(za, i, ZIP_CM_DEFLATE, zip_uint32_t(qMin(request.level, 9)));
        zip_file_set_mtime(za, i, time_t(source.lastModified().toSecsSinceEpoch()), 0);
        if (request.encrypt) {
            const QByteArray secret = request.password.toUtf8();
            // traditional chooses the older PKWARE method, and otherwise AES-256 is used.
            const zip_uint16_t method = request.traditional ? ZIP_EM_TRAD_PKWARE : ZIP_EM_AES_256;
            if (zip_file_set_encryption(za, i, method, secret.constData()) != 0) {
                // Nothing is written: the entry would otherwise be stored in the clear.
                events.message(CodeWriteFailed, item.stored + QStringLiteral(": ") +
                                                    QString::fromUtf8(zip_strerror(za)) +
                                                    QStringLiteral("; nothing was added"));
                // finish is never reached, so the working file is not renamed over the archive.
                return false;
            }
        }
        events.progress(ProgressItem, item.stored, source.size());
        total += source.size();
        added << item.source;
    }
    if (!finish(handle, target, events, total))
        return false;
    // Sources are deleted only after the archive was written. A file that cannot be removed is
    // reported but does not make the call fail.
    if (request.move) {
        for (const QString &file : added) {
            if (!QFile::remove(file))
                events.message(CodeNotice, file + QStringLiteral(": added but not removed"));
        }
    }
    return true;
}

// Deletes each entry that matches any spec, with one match enough. No match is not an error, and
// finish runs as usual.
bool ZipWriter::remove(const QString &archive, const QStringList &specs, Events &events)
{
    ChangeTarget target;
    ZipHandle handle = target.open(archive, false, events);
    if (!handle)
        return false;
    zip_t *za = handle.get();
    const zip_int64_t count = zip_get_num_entries(za, 0);
    for (zip_int64_t i = 0; i < count; ++i) {
        const char *name = zip_get_name(za, zip_uint64_t(i), ZIP_FL_ENC_GUESS);
        if (!name)
            continue;
        const QString entry = QString::fromUtf8(name);
        for (const QString &spec : specs) {
            if (matchesSpec(entry, spec)) {
                zip_delete(za, zip_uint64_t(i));
                events.progress(ProgressItem, entry, 0);
                break;
            }
        }
    }
    return finish(handle, target, events, 0);
}

// Each pair is looked up by its old name. A missing name or a rename libzip refuses is reported
// and skipped, and the remaining pairs still run.
bool ZipWriter::rename(const QString &archive, const QList<QPair<QString, QString>> &names,
                       Events &events)
{
    ChangeTarget target;
    ZipHandle handle = target.open(archive, false, events);
    if (!handle)
        return false;
    zip_t *za = handle.get();
    for (const auto &[oldName, newName] : names) {
        const zip_int64_t index =
            zip_name_locate(za, oldName.toUtf8().constData(), ZIP_FL_ENC_GUESS);
        if (index < 0) {
            events.message(CodeNotice, oldName + QStringLiteral(": no such entry"));
            continue;
        }
        if (zip_file_rename(za, zip_uint64_t(index), newName.toUtf8().constData(),
                            ZIP_FL_ENC_UTF_8) != 0)
            events.message(CodeInternal,
                           newName + QStringLiteral(": ") + QString::fromUtf8(zip_strerror(za)));
    }
    return finish(handle, target, events, 0);
}

// An empty comment passes null and a zero length, which clears the comment. Longer text is cut to
// the 65535 bytes a 16-bit length allows.
bool ZipWriter::setComment(const QString &archive, const QString &comment, Events &events)
{
    ChangeTarget target;
    ZipHandle handle = target.open(archive, false, events);
    if (!handle)
        return false;
    const QByteArray text = comment.toUtf8();
    if (zip_set_archive_comment(handle.get(), text.isEmpty() ? nullptr : text.constData(),
                                zip_uint16_t(qMin<qsizetype>(text.size(), 65535))) != 0) {
        events.message(CodeInternal, QString::fromUtf8(zip_strerror(handle.get())));
        return false;
    }
    return finish(handle, target, events, 0);
}

// Writes the stub, the settings block and the archive into target plus ".kestra-part". It then
// adds execute permission and renames the file over the target. On failure the partial file is
// removed and false is answered.
bool ZipWriter::makeSfx(const SfxRequest &request, Events &events)
{
    QFile stub(request.stub);
    if (!stub.open(QIODevice::ReadOnly)) {
        events.message(CodeSfxHeader, request.stub + QStringLiteral(": cannot read"));
        return false;
    }
    QFile archive(request.archive);
    if (!archive.open(QIODevice::ReadOnly)) {
        events.message(CodeArchiveNotFound, request.archive);
        return false;
    }
    // Settings travel on one line each; "\" and line ends are escaped.
    const auto escaped = [](QString text) {
        return text.replace(QLatin1Char('\\'), QStringLiteral("\\\\"))
            .replace(QLatin1Char('\n'), QStringLiteral("\\n"))
            .remove(QLatin1Char('\r'));
    };
    // overwriteMode is clamped to 0..2, so -1 gives "confirm" and 7 gives "never".
    static const char *const modes[] = {"confirm", "always", "never"};
    const QString settings =
        QStringLiteral("caption=%1\nmessage=%2\ncommand=%3\nfolder=%4\nautorun=%5\noverwrite=%6\n")
            .arg(escaped(request.caption), escaped(request.message), escaped(request.commandLine),
                 escaped(request.defaultDir),
                 request.autoRun ? QStringLiteral("1") : QStringLiteral("0"),
                 QString::fromLatin1(modes[qBound(0, request.overwriteMode, 2)]));
    const QByteArray payload = settings.toUtf8();
    // The payload length as four bytes, lowest first: 300 bytes gives 2C 01 00 00.
    QByteArray length(4, '\0');
    for (int k = 0; k < 4; ++k)
        length[k] = char((quint32(payload.size()) >> (8 * k)) & 0xFF);
    // The block is framed the same way at both ends. With 300 bytes of payload it is 4+4+300+4+4 =
    // 316 bytes.
    const QByteArray block = QByteArray("KSFX") + length + payload + length + QByteArray("KSFX");

    // Written beside the target and renamed over it.
    const QString partial = request.target + QStringLiteral(".kestra-part");
    QFile out(partial);
    bool ok = out.open(QIODevice::WriteOnly | QIODevice::Truncate);
    // If either the stub or the block is written short, the whole step fails.
    ok = ok && out.write(stub.readAll()) == stub.size() && out.write(block) == block.size();
    while (ok && !archive.atEnd()) {
        const QByteArray chunk = archive.read(1 << 20);
        // An empty chunk before the end counts as a read failure.
        ok = !chunk.isEmpty() && out.write(chunk) == chunk.size();
        events.progress(ProgressBlock, request.archive, chunk.size());
    }
    ok = ok && out.flush();
    out.close();
    if (ok) {
        // Execute bits for owner, group and others are added to the permissions the file already
        // has.
        out.setPermissions(out.permissions() | QFileDevice::ExeOwner | QFileDevice::ExeGroup |
                           QFileDevice::ExeOther);
        QFile::remove(request.target);
        ok = QFile::rename(partial, request.target);
    }
    if (!ok) {
        QFile::remove(partial);
        events.message(CodeSfxHeader, request.target + QStringLiteral(": cannot write"));
    }
    // ProgressEnd is sent on success and on failure alike.
    events.progress(ProgressEnd, request.target, 0);
    return ok;
}

} // namespace ZipModules
