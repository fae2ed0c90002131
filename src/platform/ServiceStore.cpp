/*
 * Keeps the alarm and notification services' state in one SQLite file. open() checks the path,
 * opens a connection and lets prepare() switch it to WAL and create or migrate the schema up to
 * kSchemaVersion. After that, every reading and writing method takes m_mutex and runs its SQL
 * through Statement, which reuses prepared statements cached in m_statements. Alarm and
 * notification writes stamp their rows with NEXT_REVISION, and triggers count deletions in a
 * single row, so changesSince() can return only the rows above a revision plus the removal count.
 * Failures keep SQLite's error code and message and come back as Failure values in the
 * ServiceStore domain; shared() keeps one process-wide store, opened lazily.
 */
#include "platform/ServiceStore.h"

#include "platform/Paths.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonDocument>
#include <algorithm>
#include <cstring>
#include <sqlite3.h>

namespace {
// Each version number matches one step in prepare(): 1 creates the tables, 2 adds the revision
// columns and removal counter, and 3 drops the time indexes.
constexpr int kSchemaVersion = 3;

// slot is an INTEGER PRIMARY KEY, so it aliases SQLite's rowid. UNIQUE(id, owner) is the conflict
// target that ALARM_UPSERT relies on. New rows start as 'pending'.
const char *kSchema = R"SQL(
CREATE TABLE IF NOT EXISTS authorization (
    service TEXT PRIMARY KEY,
    state INTEGER NOT NULL
);
CREATE TABLE IF NOT EXISTS notification_categories (
    position INTEGER PRIMARY KEY,
    definition TEXT NOT NULL
);
CREATE TABLE IF NOT EXISTS service_alarms (
    slot INTEGER PRIMARY KEY,
    id TEXT NOT NULL,
    owner TEXT NOT NULL,
    fire_at_ms INTEGER NOT NULL,
    configuration TEXT NOT NULL,
    scheduled_at_ms INTEGER NOT NULL,
    state TEXT NOT NULL DEFAULT 'pending',
    UNIQUE(id, owner)
);
CREATE INDEX IF NOT EXISTS service_alarms_by_time ON service_alarms(fire_at_ms);
CREATE TABLE IF NOT EXISTS service_notifications (
    identifier TEXT PRIMARY KEY,
    request TEXT NOT NULL,
    deliver_at_ms INTEGER NOT NULL,
    added_at_ms INTEGER NOT NULL,
    state TEXT NOT NULL DEFAULT 'pending'
);
CREATE INDEX IF NOT EXISTS service_notifications_by_time ON service_notifications(deliver_at_ms);
)SQL";

// Every write of an alarm or notification stamps its row with the store's next revision, so that
// the service reads only what changed since its last read instead of the whole store; removals
// are counted, as a removed row leaves no stamp behind.
const char *kRevisions = R"SQL(
ALTER TABLE service_alarms ADD COLUMN revision INTEGER NOT NULL DEFAULT 0;
ALTER TABLE service_notifications ADD COLUMN revision INTEGER NOT NULL DEFAULT 0;
CREATE INDEX service_alarms_by_revision ON service_alarms(revision);
CREATE INDEX service_notifications_by_revision ON service_notifications(revision);
CREATE TABLE service_removals (id INTEGER PRIMARY KEY CHECK (id = 1), count INTEGER NOT NULL);
INSERT INTO service_removals(id, count) VALUES(1, 0);
CREATE TRIGGER service_alarms_removed AFTER DELETE ON service_alarms
BEGIN UPDATE service_removals SET count = count + 1; END;
CREATE TRIGGER service_notifications_removed AFTER DELETE ON service_notifications
BEGIN UPDATE service_removals SET count = count + 1; END;
)SQL";

// The service keeps its schedule in memory and reads only what changed, by revision; a list in
// time order is sorted when asked for. An index by time would be one more page written with every
// alarm for nothing.
const char *kNoTimeIndexes = R"SQL(
DROP INDEX IF EXISTS service_alarms_by_time;
DROP INDEX IF EXISTS service_notifications_by_time;
)SQL";

// The revision a write stamps: one past the highest in either table. Writers take turns, so each
// commit's revision is above every earlier one. (A replaced notification row does not count as a
// removal: without recursive triggers, REPLACE fires no delete trigger.)
#define NEXT_REVISION \
    "(SELECT coalesce(max(r), 0) + 1 FROM (SELECT max(revision) AS r FROM service_alarms " \
    "UNION ALL SELECT max(revision) FROM service_notifications))"

// A statement from the connection's cache, prepared on first use and reset when done with, so
// that it holds no read transaction open between uses.
class Statement
{
public:
    // Cache lookup is by the SQL text's contents, not its pointer, so a query built on the fly (as
    // in alarm() or changesSince()) still hits the cache on later calls. The raw-data key avoids a
    // copy, and only a miss stores a real copy of the text.
    Statement(QHash<QByteArray, sqlite3_stmt *> &cache, sqlite3 *db, const char *sql)
    {
        if (const auto found = cache.constFind(QByteArray::fromRawData(sql, qsizetype(std::strlen(sql))));
            found != cache.constEnd()) {
            m_stmt = *found;
            m_rc = SQLITE_OK;
            return;
        }
        // SQLITE_PREPARE_PERSISTENT tells SQLite the statement will be kept and reused. A failed
        // prepare is not cached, so the next use tries to prepare it again.
        m_rc = sqlite3_prepare_v3(db, sql, -1, SQLITE_PREPARE_PERSISTENT, &m_stmt, nullptr);
        if (m_rc == SQLITE_OK && m_stmt)
            cache.insert(QByteArray(sql), m_stmt);
    }
    // Resetting ends the statement's read and releases its hold on the database. The statement
    // itself stays alive in the cache until ~ServiceStore finalizes it.
    ~Statement()
    {
        if (m_stmt) {
            sqlite3_reset(m_stmt);
            sqlite3_clear_bindings(m_stmt);
        }
    }
    // Copies are forbidden because each copy's destructor would reset and clear the same cached
    // statement.
    Statement(const Statement &) = delete;
    Statement &operator=(const Statement &) = delete;
    // Callers must check this before stepping; when preparing failed, m_stmt is null and m_rc
    // keeps SQLite's error code.
    bool ok() const { return m_rc == SQLITE_OK && m_stmt; }
    // SQLITE_TRANSIENT makes SQLite copy the bytes, which is needed because utf8 is destroyed when
    // this method returns.
    void bind(int i, const QString &text)
    {
        const QByteArray utf8 = text.toUtf8();
        sqlite3_bind_text(m_stmt, i, utf8.constData(), utf8.size(), SQLITE_TRANSIENT);
    }
    void bind(int i, const QByteArray &utf8)
    {
        sqlite3_bind_text(m_stmt, i, utf8.constData(), int(utf8.size()), SQLITE_TRANSIENT);
    }
    void bind(int i, qint64 value) { sqlite3_bind_int64(m_stmt, i, value); }
    int step() { return sqlite3_step(m_stmt); }
    QString text(int column) const
    {
        // sqlite3_column_text is evaluated before sqlite3_column_bytes in the argument list that
        // follows, so the byte count is the length of the UTF-8 text just fetched.
        return QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(m_stmt, column)),
                                 sqlite3_column_bytes(m_stmt, column));
    }
    qint64 integer(int column) const { return sqlite3_column_int64(m_stmt, column); }
    QByteArray bytes(int column) const
    {
        // Same order as text(): fetch the text first, then its length. This reads the JSON columns
        // as raw UTF-8 without going through QString.
        return QByteArray(reinterpret_cast<const char *>(sqlite3_column_text(m_stmt, column)),
                          sqlite3_column_bytes(m_stmt, column));
    }

private:
    sqlite3_stmt *m_stmt = nullptr;
    int m_rc = SQLITE_ERROR;
};

// Compact JSON is the same form callers pass as an already-encoded configuration or request, so
// both paths store identical text.
QByteArray toJsonText(const QJsonObject &object)
{
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}
// Text that does not parse, or parses to something other than an object, yields an empty
// QJsonObject rather than an error.
QJsonObject fromJsonText(const QByteArray &text)
{
    return QJsonDocument::fromJson(text).object();
}
QDateTime fromMs(qint64 ms) { return QDateTime::fromMSecsSinceEpoch(ms, Qt::UTC); }

// Any name other than the four known ones is read as pending.
ServiceStore::ItemState stateFromName(const QString &name)
{
    for (auto state : {ServiceStore::ItemState::pending, ServiceStore::ItemState::ringing,
                       ServiceStore::ItemState::missed, ServiceStore::ItemState::done}) {
        if (ServiceStore::stateName(state) == name)
            return state;
    }
    return ServiceStore::ItemState::pending;
}
}

QString ServiceStore::stateName(ItemState state)
{
    // The return after the switch covers values outside the enumerators, which the switch does not
    // handle.
    switch (state) {
    case ItemState::pending: return QStringLiteral("pending");
    case ItemState::ringing: return QStringLiteral("ringing");
    case ItemState::missed: return QStringLiteral("missed");
    case ItemState::done: return QStringLiteral("done");
    }
    return QStringLiteral("pending");
}

QString ServiceStore::defaultPath()
{
    return Paths::appDataDir() + QStringLiteral("/alarm-service.sqlite");
}

namespace {
std::shared_ptr<ServiceStore> &sharedSlot()
{
    // Function-local static, so the shared store is created on first call and outlives every
    // caller. setShared() may replace it or reset it to null.
    static std::shared_ptr<ServiceStore> slot;
    return slot;
}
}

Result<std::shared_ptr<ServiceStore>> ServiceStore::shared()
{
    auto &slot = sharedSlot();
    // Only a successful open is kept. A failure leaves the slot empty, so the next call opens
    // again.
    if (!slot) {
        auto opened = open();
        if (!opened)
            return opened; // tried again at the next use
        slot = *opened;
    }
    return slot;
}

Result<std::shared_ptr<ServiceStore>> ServiceStore::givenOrShared(const std::shared_ptr<ServiceStore> &given)
{
    if (given)
        return given;
    return shared();
}

void ServiceStore::setShared(std::shared_ptr<ServiceStore> store)
{
    sharedSlot() = std::move(store);
}

namespace {
// Every open failure gets the same leading sentence, with the specific reason and SQLite code
// filled in.
Failure openFailure(int code, const QString &reason)
{
    return Failure::make(ServiceStore::failureDomain, code,
                         QStringLiteral("The alarm service store could not be opened: %1.").arg(reason));
}
}

Result<std::shared_ptr<ServiceStore>> ServiceStore::open(const QString &path)
{
    const QFileInfo info(path);
    // mkpath succeeds when the folder already exists, so this fails only when the folder cannot be
    // created.
    if (!QDir().mkpath(info.absolutePath()))
        return fail(openFailure(SQLITE_CANTOPEN, QStringLiteral("its folder %1 cannot be created").arg(info.absolutePath())));
    if (info.isDir())
        return fail(openFailure(SQLITE_CANTOPEN, QStringLiteral("%1 is a folder, not a file").arg(path)));
    // SQLite would fall back to reading only, and a reader of a WAL store leaves -wal and -shm
    // files behind that it cannot remove; those keep the store unusable after the mode is fixed.
    if (info.exists() && !info.isWritable())
        return fail(openFailure(SQLITE_READONLY, QStringLiteral("%1 is read-only").arg(path)));

    sqlite3 *db = nullptr;
    // SQLITE_OPEN_FULLMUTEX puts the connection in SQLite's serialized mode; m_mutex additionally
    // keeps each method's steps together.
    const int rc = sqlite3_open_v2(QFile::encodeName(path).constData(), &db,
                                   SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_FULLMUTEX,
                                   nullptr);
    if (rc != SQLITE_OK) {
        // When open fails, SQLite may still hand back a handle with a message; without one, only
        // the code's generic text is available. In both cases the handle is closed before failing.
        const QString text = QString::fromUtf8(db ? sqlite3_errmsg(db) : sqlite3_errstr(rc));
        sqlite3_close(db);
        return fail(openFailure(rc, text));
    }
    // sqlite3_db_readonly returns 1 when SQLite opened the file read-only despite asking for
    // READWRITE, for example through permissions the QFileInfo check did not catch.
    if (sqlite3_db_readonly(db, "main") == 1) {
        sqlite3_close(db);
        return fail(openFailure(SQLITE_READONLY, QStringLiteral("%1 can only be read").arg(path)));
    }
    // Writers from other processes hold the lock briefly; a locked database is retried for up to
    // 5000 ms before a call fails with SQLITE_BUSY.
    sqlite3_busy_timeout(db, 5000);
    // The constructor is private, so make_shared cannot reach it. If prepare() fails below,
    // dropping this pointer runs ~ServiceStore, which closes db.
    std::shared_ptr<ServiceStore> store(new ServiceStore(db, path));
    if (auto ok = store->prepare(); !ok)
        return fail(openFailure(ok.error().code, ok.error().description));
    return store;
}

Result<void> ServiceStore::prepare()
{
    // Opening a current store only reads, so it works while another process holds a write
    // transaction; WAL mode lets those reads see the last committed state without waiting.
    const auto version = queryInteger("PRAGMA user_version");
    // The version is read before anything is written, so a store already at the current version
    // never needs the write lock during open.
    if (!version)
        return fail(version.error());
    if (auto ok = execReason("PRAGMA synchronous=FULL"); !ok)
        return ok;
    const auto mode = queryText("PRAGMA journal_mode");
    if (!mode)
        return fail(mode.error());
    if (mode->compare(QLatin1String("wal"), Qt::CaseInsensitive) != 0) {
        if (auto ok = execReason("PRAGMA journal_mode=WAL"); !ok)
            return ok;
    }
    // At or above kSchemaVersion no migration runs. A higher version from a newer build is also
    // left untouched.
    if (*version >= kSchemaVersion)
        return {};
    // BEGIN IMMEDIATE takes the write lock before reading the version again, so two processes
    // opening an old store at once cannot both migrate it.
    if (auto ok = execReason("BEGIN IMMEDIATE"); !ok)
        return ok;
    // Read again inside the transaction: another process may have migrated meanwhile.
    const auto current = queryInteger("PRAGMA user_version");
    // If the re-read fails, current is empty and the steps below run as for a new file; kSchema's
    // IF NOT EXISTS lets it run over tables that already exist.
    if (current && *current >= kSchemaVersion)
        return execReason("COMMIT");
    QList<QByteArray> steps;
    // Example: a file at version 1 gets kRevisions, kNoTimeIndexes and user_version=3; a file at
    // version 2 gets only the index drops and the version bump. kRevisions has no IF NOT EXISTS
    // guards, so it must run only below version 2.
    if (!current || *current < 1)
        steps.append(QByteArray(kSchema));
    if (!current || *current < 2)
        steps.append(QByteArray(kRevisions));
    // The index drops use IF EXISTS, so they run at every migration, including for a new file that
    // kSchema just gave those indexes.
    steps.append(QByteArray(kNoTimeIndexes));
    steps.append(QStringLiteral("PRAGMA user_version=%1").arg(kSchemaVersion).toUtf8());
    for (const QByteArray &sql : std::as_const(steps)) {
        if (auto ok = execReason(sql.constData()); !ok) {
            // The rollback undoes every step already applied, so the version is never bumped over
            // a half-migrated schema. Its own result is ignored because the original failure is
            // what gets returned.
            execReason("ROLLBACK");
            return ok;
        }
    }
    return execReason("COMMIT");
}

Result<qint64> ServiceStore::queryInteger(const char *sql)
{
    Statement st(m_statements, m_db, sql);
    if (!st.ok() || st.step() != SQLITE_ROW)
        return fail(Failure::make(failureDomain, sqlite3_errcode(m_db), QString::fromUtf8(sqlite3_errmsg(m_db))));
    return st.integer(0);
}

Result<QString> ServiceStore::queryText(const char *sql)
{
    Statement st(m_statements, m_db, sql);
    if (!st.ok() || st.step() != SQLITE_ROW)
        return fail(Failure::make(failureDomain, sqlite3_errcode(m_db), QString::fromUtf8(sqlite3_errmsg(m_db))));
    return st.text(0);
}

ServiceStore::ServiceStore(sqlite3 *db, QString path)
    : m_db(db)
    , m_path(std::move(path))
{
}

// Cached statements must be finalized before sqlite3_close, otherwise the connection would not
// close.
ServiceStore::~ServiceStore()
{
    for (sqlite3_stmt *statement : std::as_const(m_statements))
        sqlite3_finalize(statement);
    sqlite3_close(m_db);
}

Failure ServiceStore::lastFailure(const QString &what) const
{
    // Reads the connection's latest error code and message, so it must be called before any other
    // statement, such as a ROLLBACK, overwrites them.
    return Failure::make(failureDomain, sqlite3_errcode(m_db),
                         QStringLiteral("%1: %2").arg(what, QString::fromUtf8(sqlite3_errmsg(m_db))));
}

// Same as execReason(), but the message is prefixed to say the store failed; open() uses
// execReason() because openFailure already adds its own sentence.
Result<void> ServiceStore::exec(const char *sql)
{
    auto ok = execReason(sql);
    if (!ok)
        return fail(Failure::make(failureDomain, ok.error().code,
                                  QStringLiteral("The alarm service store failed: %1").arg(ok.error().description)));
    return ok;
}

Result<void> ServiceStore::execReason(const char *sql)
{
    char *message = nullptr;
    // sqlite3_exec runs every semicolon-separated statement in the text, which the multi-statement
    // schema strings need. It allocates message only on failure, and sqlite3_free accepts null.
    if (sqlite3_exec(m_db, sql, nullptr, nullptr, &message) != SQLITE_OK) {
        const QString text = QString::fromUtf8(message ? message : sqlite3_errmsg(m_db));
        sqlite3_free(message);
        return fail(Failure::make(failureDomain, sqlite3_errcode(m_db), text));
    }
    return {};
}

// SQLITE_DONE without a row means no state was ever stored for this service; any other code is a
// read failure.
Result<std::optional<int>> ServiceStore::authorization(const QString &service)
{
    std::lock_guard lock(m_mutex);
    Statement st(m_statements, m_db, "SELECT state FROM authorization WHERE service = ?1");
    if (!st.ok())
        return fail(lastFailure(QStringLiteral("Reading an authorisation failed")));
    st.bind(1, service);
    const int rc = st.step();
    if (rc == SQLITE_ROW)
        return std::optional<int>(int(st.integer(0)));
    if (rc == SQLITE_DONE)
        return std::optional<int>();
    return fail(lastFailure(QStringLiteral("Reading an authorisation failed")));
}

Result<void> ServiceStore::setAuthorization(const QString &service, std::optional<int> state)
{
    std::lock_guard lock(m_mutex);
    // A nullopt state deletes the row, so the authorization reads as never decided again. A value
    // inserts it or replaces an earlier value for the same service.
    Statement st(m_statements, m_db, state ? "INSERT OR REPLACE INTO authorization(service, state) VALUES(?1, ?2)"
                             : "DELETE FROM authorization WHERE service = ?1");
    if (!st.ok())
        return fail(lastFailure(QStringLiteral("Storing an authorisation failed")));
    st.bind(1, service);
    if (state)
        st.bind(2, qint64(*state));
    if (st.step() != SQLITE_DONE)
        return fail(lastFailure(QStringLiteral("Storing an authorisation failed")));
    return {};
}

Result<void> ServiceStore::replaceCategories(const QList<QJsonObject> &categories)
{
    std::lock_guard lock(m_mutex);
    // The clearing and all the inserts share one transaction, so a reader never sees the old list
    // partly replaced. The write lock is taken up front.
    if (auto ok = exec("BEGIN IMMEDIATE"); !ok)
        return ok;
    // The error is captured before ROLLBACK, which would otherwise replace SQLite's last error
    // with its own result.
    auto rollback = [this](const QString &what) {
        Failure failure = lastFailure(what);
        exec("ROLLBACK");
        return fail(failure);
    };
    {
        Statement clear(m_statements, m_db, "DELETE FROM notification_categories");
        if (!clear.ok() || clear.step() != SQLITE_DONE)
            return rollback(QStringLiteral("Registering categories failed"));
    }
    // Positions count up from 0 in list order, and categories() reads them back ordered by
    // position. An empty list leaves the table empty.
    qint64 position = 0;
    for (const QJsonObject &category : categories) {
        Statement st(m_statements, m_db, "INSERT INTO notification_categories(position, definition) VALUES(?1, ?2)");
        st.bind(1, position++);
        st.bind(2, toJsonText(category));
        if (!st.ok() || st.step() != SQLITE_DONE)
            return rollback(QStringLiteral("Registering categories failed"));
    }
    return exec("COMMIT");
}

Result<QList<QJsonObject>> ServiceStore::categories()
{
    std::lock_guard lock(m_mutex);
    Statement st(m_statements, m_db, "SELECT definition FROM notification_categories ORDER BY position");
    if (!st.ok())
        return fail(lastFailure(QStringLiteral("Reading categories failed")));
    QList<QJsonObject> result;
    int rc;
    while ((rc = st.step()) == SQLITE_ROW)
        result.append(fromJsonText(st.bytes(0)));
    if (rc != SQLITE_DONE)
        return fail(lastFailure(QStringLiteral("Reading categories failed")));
    return result;
}

// An alarm scheduled again under its identifier and owner keeps its state when the time is the same.
#define ALARM_UPSERT \
    "ON CONFLICT(id, owner) DO UPDATE SET " \
    "state = CASE WHEN fire_at_ms = excluded.fire_at_ms THEN state ELSE 'pending' END, " \
    "fire_at_ms = excluded.fire_at_ms, configuration = excluded.configuration, " \
    "scheduled_at_ms = excluded.scheduled_at_ms, revision = excluded.revision"

Result<bool> ServiceStore::writeAlarm(const ScheduledAlarm &alarm, const QByteArray &encodedConfiguration,
                                      const AuthorizationNeeded *needed)
{
    std::lock_guard lock(m_mutex);
    // Runs statements that take no parameters, such as BEGIN and ROLLBACK. Preparing failures fold
    // into SQLITE_ERROR so the callers compare a single code.
    const auto step = [this](const char *sql) {
        Statement st(m_statements, m_db, sql);
        return st.ok() ? st.step() : SQLITE_ERROR;
    };
    // A rollback is issued only when this call opened a transaction; without needed, the insert
    // runs as its own autocommitted statement.
    const auto failed = [&](bool inTransaction) -> Result<bool> {
        Failure failure = lastFailure(QStringLiteral("Scheduling the alarm failed"));
        if (inTransaction)
            step("ROLLBACK");
        return fail(failure);
    };
    if (needed) {
        // The permission is read in the write transaction itself: nothing can change it between
        // the look and the store.
        if (step("BEGIN IMMEDIATE") != SQLITE_DONE)
            return failed(false);
        Statement check(m_statements, m_db, "SELECT 1 FROM authorization WHERE service = ?1 AND state = ?2");
        if (!check.ok())
            return failed(true);
        check.bind(1, needed->service);
        check.bind(2, qint64(needed->state));
        const int rc = check.step();
        // No matching row means the stored authorization is absent or different. That result is
        // not an error: the transaction is rolled back and false is returned with nothing written.
        if (rc == SQLITE_DONE) {
            step("ROLLBACK");
            return false;
        }
        if (rc != SQLITE_ROW)
            return failed(true);
    }
    {
        // Example of ALARM_UPSERT: an alarm already done at fire time 1000, put again at 1000,
        // stays done; put at 2000, it becomes pending. Configuration, scheduled time and revision
        // are replaced either way.
        Statement st(m_statements, m_db,
                     "INSERT INTO service_alarms(id, owner, fire_at_ms, configuration, scheduled_at_ms, state, "
                     "revision) VALUES(?1, ?2, ?3, ?4, ?5, 'pending', " NEXT_REVISION ") " ALARM_UPSERT);
        // failed(needed) turns the pointer into a bool: rollback only when the permission check
        // opened a transaction.
        if (!st.ok())
            return failed(needed);
        st.bind(1, alarm.id);
        st.bind(2, alarm.owner);
        st.bind(3, alarm.fireAt.toMSecsSinceEpoch());
        // An empty encoded configuration means none was given, so the object in the record is
        // encoded here instead.
        st.bind(4, encodedConfiguration.isEmpty() ? toJsonText(alarm.configuration) : encodedConfiguration);
        st.bind(5, alarm.scheduledAt.toMSecsSinceEpoch());
        if (st.step() != SQLITE_DONE)
            return failed(needed);
    }
    // Committing is what makes the permission check and the write one atomic step under the write
    // lock taken at BEGIN IMMEDIATE.
    if (needed && step("COMMIT") != SQLITE_DONE)
        return failed(true);
    return true;
}

Result<void> ServiceStore::putAlarm(const ScheduledAlarm &alarm, const QByteArray &encodedConfiguration)
{
    const Result<bool> written = writeAlarm(alarm, encodedConfiguration, nullptr);
    if (!written)
        return fail(written.error());
    return {};
}

Result<bool> ServiceStore::putAlarmIfAuthorized(const ScheduledAlarm &alarm, const QByteArray &encodedConfiguration,
                                                const QString &service, int state)
{
    const AuthorizationNeeded needed{service, state};
    return writeAlarm(alarm, encodedConfiguration, &needed);
}

namespace {
// Column order here is what alarmFromRow reads by index; the trailing space lets callers append
// WHERE or ORDER BY directly.
const char *kAlarmColumns = "SELECT id, fire_at_ms, configuration, scheduled_at_ms, owner, state, slot FROM service_alarms ";

// `decoded`: the JSON column as an object; otherwise it is kept as the stored text.
ServiceStore::ScheduledAlarm alarmFromRow(const Statement &st, bool decoded = true)
{
    // Index-to-field mapping: 0 id, 1 fire time, 3 scheduled time, 4 owner, 5 state, 6 slot. The
    // JSON column 2 is filled in below, as either an object or raw text.
    ServiceStore::ScheduledAlarm alarm{st.text(0), fromMs(st.integer(1)), {}, fromMs(st.integer(3)),
                                       st.text(4), stateFromName(st.text(5)), st.integer(6), {}};
    if (decoded)
        alarm.configuration = fromJsonText(st.bytes(2));
    else
        alarm.configurationText = st.bytes(2);
    return alarm;
}
ServiceStore::PendingNotification notificationFromRow(const Statement &st, bool decoded = true)
{
    // Index-to-field mapping: 0 identifier, 2 delivery time, 3 added time, 4 state; column 1 holds
    // the request JSON.
    ServiceStore::PendingNotification notification{st.text(0), {}, fromMs(st.integer(2)), fromMs(st.integer(3)),
                                                   stateFromName(st.text(4)), {}};
    if (decoded)
        notification.request = fromJsonText(st.bytes(1));
    else
        notification.requestText = st.bytes(1);
    return notification;
}
}

QJsonObject ServiceStore::ScheduledAlarm::configurationObject() const
{
    // Records from changesSince() carry only the text, and other reads carry only the object; this
    // decodes the text on demand.
    return configurationText.isEmpty() ? configuration : fromJsonText(configurationText);
}

QJsonObject ServiceStore::PendingNotification::requestObject() const
{
    return requestText.isEmpty() ? request : fromJsonText(requestText);
}

Result<std::optional<ServiceStore::ScheduledAlarm>> ServiceStore::alarm(const QString &id)
{
    std::lock_guard lock(m_mutex);
    // Several owners may share one identifier. Ordering by slot and taking one row makes the
    // choice the same on every call.
    Statement st(m_statements, m_db, (QByteArray(kAlarmColumns) + "WHERE id = ?1 ORDER BY slot LIMIT 1").constData());
    if (!st.ok())
        return fail(lastFailure(QStringLiteral("Reading the alarm failed")));
    st.bind(1, id);
    const int rc = st.step();
    if (rc == SQLITE_ROW)
        return std::optional<ScheduledAlarm>(alarmFromRow(st));
    if (rc == SQLITE_DONE)
        return std::optional<ScheduledAlarm>();
    return fail(lastFailure(QStringLiteral("Reading the alarm failed")));
}

Result<QList<ServiceStore::ScheduledAlarm>> ServiceStore::alarms()
{
    std::lock_guard lock(m_mutex);
    // The tie on equal fire times is broken by slot, so the order is total; changesSince() sorts
    // by the same keys.
    Statement st(m_statements, m_db, (QByteArray(kAlarmColumns) + "ORDER BY fire_at_ms, slot").constData());
    if (!st.ok())
        return fail(lastFailure(QStringLiteral("Reading alarms failed")));
    QList<ScheduledAlarm> result;
    int rc;
    while ((rc = st.step()) == SQLITE_ROW)
        result.append(alarmFromRow(st));
    if (rc != SQLITE_DONE)
        return fail(lastFailure(QStringLiteral("Reading alarms failed")));
    return result;
}

Result<ServiceStore::Changes> ServiceStore::changesSince(qint64 revision)
{
    std::lock_guard lock(m_mutex);
    // One read transaction: the rows, the revision and the removals are of one moment. The rows
    // come through the revision index and are put in time order here, where moving a row costs
    // less than in SQLite's sorter, which copies each one whole.
    if (auto ok = exec("BEGIN"); !ok)
        return fail(ok.error());
    const auto failed = [this](const QString &what) {
        Failure failure = lastFailure(what);
        exec("ROLLBACK");
        return fail(failure);
    };
    Changes changes;
    {
        // A rows' revision must be strictly greater than the argument. Rows left at revision 0 by
        // migration are therefore included when -1 is passed.
        Statement st(m_statements, m_db, (QByteArray(kAlarmColumns) + "WHERE revision > ?1").constData());
        if (!st.ok())
            return failed(QStringLiteral("Reading alarms failed"));
        st.bind(1, revision);
        int rc;
        while ((rc = st.step()) == SQLITE_ROW)
            changes.alarms.append(alarmFromRow(st, false));
        if (rc != SQLITE_DONE)
            return failed(QStringLiteral("Reading alarms failed"));
    }
    {
        Statement st(m_statements, m_db, "SELECT identifier, request, deliver_at_ms, added_at_ms, state FROM service_notifications "
                           "WHERE revision > ?1");
        if (!st.ok())
            return failed(QStringLiteral("Reading notifications failed"));
        st.bind(1, revision);
        int rc;
        while ((rc = st.step()) == SQLITE_ROW)
            changes.notifications.append(notificationFromRow(st, false));
        if (rc != SQLITE_DONE)
            return failed(QStringLiteral("Reading notifications failed"));
    }
    {
        // NEXT_REVISION minus one is the highest revision now stored. Example: alarms reach 7 and
        // notifications 4, so NEXT_REVISION is 8 and changes.revision is 7, the value to pass next
        // time.
        Statement st(m_statements, m_db, "SELECT " NEXT_REVISION " - 1, (SELECT count FROM service_removals)");
        if (!st.ok() || st.step() != SQLITE_ROW)
            return failed(QStringLiteral("Reading the store's revision failed"));
        changes.revision = st.integer(0);
        changes.removals = st.integer(1);
    }
    if (auto ok = exec("COMMIT"); !ok)
        return fail(ok.error());
    // Sorting happens after COMMIT, so the read transaction is held no longer than the queries
    // take.
    std::sort(changes.alarms.begin(), changes.alarms.end(), [](const ScheduledAlarm &a, const ScheduledAlarm &b) {
        const qint64 at = a.fireAt.toMSecsSinceEpoch(), bt = b.fireAt.toMSecsSinceEpoch();
        return at != bt ? at < bt : a.slot < b.slot;
    });
    std::sort(changes.notifications.begin(), changes.notifications.end(),
              [](const PendingNotification &a, const PendingNotification &b) {
                  const qint64 at = a.deliverAt.toMSecsSinceEpoch(), bt = b.deliverAt.toMSecsSinceEpoch();
                  // Byte-wise comparison of UTF-8 matches SQLite's default BINARY collation, so
                  // this order equals the one notifications() gets from ORDER BY.
                  return at != bt ? at < bt : a.identifier.toUtf8() < b.identifier.toUtf8(); // as SQLite orders text
              });
    return changes;
}

Result<void> ServiceStore::removeAlarm(const QString &id)
{
    std::lock_guard lock(m_mutex);
    // Removes the alarm for every owner under this identifier. The delete trigger adds one to the
    // removal count for each row deleted.
    Statement st(m_statements, m_db, "DELETE FROM service_alarms WHERE id = ?1");
    st.bind(1, id);
    if (!st.ok() || st.step() != SQLITE_DONE)
        return fail(lastFailure(QStringLiteral("Removing the alarm failed")));
    return {};
}

Result<void> ServiceStore::setAlarmState(qint64 slot, const QDateTime &fireAt, ItemState state)
{
    std::lock_guard lock(m_mutex);
    // The fire-time condition means an alarm rescheduled to another time matches no row. The
    // update then changes nothing, yet still ends in SQLITE_DONE, so the call succeeds.
    Statement st(m_statements, m_db, "UPDATE service_alarms SET state = ?1, revision = " NEXT_REVISION " WHERE slot = ?2 AND fire_at_ms = ?3");
    st.bind(1, stateName(state));
    st.bind(2, slot);
    st.bind(3, fireAt.toMSecsSinceEpoch());
    if (!st.ok() || st.step() != SQLITE_DONE)
        return fail(lastFailure(QStringLiteral("Updating the alarm failed")));
    return {};
}

Result<void> ServiceStore::putNotification(const PendingNotification &request, const QByteArray &encodedRequest)
{
    std::lock_guard lock(m_mutex);
    // REPLACE resets the state to pending and gives the row a new revision. The replaced row fires
    // no delete trigger, so the removal count stays the same.
    Statement st(m_statements, m_db, "INSERT OR REPLACE INTO service_notifications(identifier, request, deliver_at_ms, added_at_ms, "
                       "state, revision) VALUES(?1, ?2, ?3, ?4, 'pending', " NEXT_REVISION ")");
    if (!st.ok())
        return fail(lastFailure(QStringLiteral("Adding the notification failed")));
    st.bind(1, request.identifier);
    st.bind(2, encodedRequest.isEmpty() ? toJsonText(request.request) : encodedRequest);
    st.bind(3, request.deliverAt.toMSecsSinceEpoch());
    st.bind(4, request.addedAt.toMSecsSinceEpoch());
    if (st.step() != SQLITE_DONE)
        return fail(lastFailure(QStringLiteral("Adding the notification failed")));
    return {};
}

Result<std::optional<ServiceStore::PendingNotification>> ServiceStore::notification(const QString &identifier)
{
    std::lock_guard lock(m_mutex);
    // identifier is the primary key, so at most one row matches.
    Statement st(m_statements, m_db, "SELECT identifier, request, deliver_at_ms, added_at_ms, state FROM service_notifications "
                       "WHERE identifier = ?1");
    if (!st.ok())
        return fail(lastFailure(QStringLiteral("Reading the notification failed")));
    st.bind(1, identifier);
    const int rc = st.step();
    if (rc == SQLITE_ROW)
        return std::optional<PendingNotification>(notificationFromRow(st));
    if (rc == SQLITE_DONE)
        return std::optional<PendingNotification>();
    return fail(lastFailure(QStringLiteral("Reading the notification failed")));
}

Result<QList<ServiceStore::PendingNotification>> ServiceStore::notifications()
{
    std::lock_guard lock(m_mutex);
    Statement st(m_statements, m_db, "SELECT identifier, request, deliver_at_ms, added_at_ms, state FROM service_notifications "
                       "ORDER BY deliver_at_ms, identifier");
    if (!st.ok())
        return fail(lastFailure(QStringLiteral("Reading notifications failed")));
    QList<PendingNotification> result;
    int rc;
    while ((rc = st.step()) == SQLITE_ROW)
        result.append(notificationFromRow(st));
    if (rc != SQLITE_DONE)
        return fail(lastFailure(QStringLiteral("Reading notifications failed")));
    return result;
}

Result<void> ServiceStore::removeNotification(const QString &identifier)
{
    std::lock_guard lock(m_mutex);
    // The delete trigger adds one to the removal count only when a row was actually deleted; an
    // unknown identifier changes nothing and still succeeds.
    Statement st(m_statements, m_db, "DELETE FROM service_notifications WHERE identifier = ?1");
    st.bind(1, identifier);
    if (!st.ok() || st.step() != SQLITE_DONE)
        return fail(lastFailure(QStringLiteral("Removing the notification failed")));
    return {};
}

Result<void> ServiceStore::setNotificationState(const QString &identifier, const QDateTime &addedAt, ItemState state)
{
    std::lock_guard lock(m_mutex);
    // Matching on added_at_ms skips a request that was put again with a different added time in
    // the meantime; in that case no row changes and the call still reports success.
    Statement st(m_statements, m_db, "UPDATE service_notifications SET state = ?1, revision = " NEXT_REVISION " "
                       "WHERE identifier = ?2 AND added_at_ms = ?3");
    st.bind(1, stateName(state));
    st.bind(2, identifier);
    st.bind(3, addedAt.toMSecsSinceEpoch());
    if (!st.ok() || st.step() != SQLITE_DONE)
        return fail(lastFailure(QStringLiteral("Updating the notification failed")));
    return {};
}
