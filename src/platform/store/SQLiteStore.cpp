/*
 * Maps the entities of a model onto SQLite tables and reads and writes their rows. Opening a
 * writable store checks the path, connects, then migrates the tables until the stored entity
 * hashes match the model. A fetch or sum turns its predicate into SQL text plus a list of
 * parameters, takes a prepared statement from the store's cache, binds, steps and converts columns
 * back to values. Writes go row by row and expect the caller to hold the transaction. Errors
 * travel as false or empty results; the reason stays in the connection until another call replaces
 * it.
 */
#include "SQLiteStore.h"

#include "ManagedObject.h"
#include "StringOps.h"

#include <foundation/FileSystem.h>
#include <foundation/Log.h>
#include <foundation/StoredList.h>
#include <nlohmann/json.hpp>
#include <sqlite3.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <set>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace Store {

using Foundation::Value;

namespace {

// Key of the metadata row that records which model the tables were last brought up to. migrate()
// writes it and isUpToDate() compares it, while setMetadataValue() refuses it, so a caller cannot
// mark a store as migrated.
constexpr char const* kHashesKey = "NSStoreModelVersionHashes";

// A double quote inside the name would not be doubled here, so the check on model names is a
// precondition. A name such as Order, an SQL keyword, becomes "Order" and works as a table or
// column.
std::string sqlName(std::string_view name)
{
    // Names are plain identifiers (checked when the model is finished); quoting keeps keywords usable.
    return "\"" + std::string(name) + "\"";
}

// The declared type gives the column its affinity. A date is kept as a REAL number of seconds and
// a boolean as an INTEGER 0 or 1, matching what bindValue() writes.
char const* columnType(AttributeType type)
{
    switch (type) {
    case AttributeType::String: return "TEXT";
    case AttributeType::Integer:
    case AttributeType::Boolean: return "INTEGER";
    case AttributeType::Real:
    case AttributeType::Date: return "REAL";
    }
    return "";
}

// The index counts from 1, as SQLite parameters do. Arrays and dictionaries have no column form
// and give false, and the callers then give up before the statement is stepped.
bool bindValue(sqlite3_stmt* statement, int index, Value const& value)
{
    switch (value.type()) {
    case Value::Type::Null: return sqlite3_bind_null(statement, index) == SQLITE_OK;
    case Value::Type::Bool: return sqlite3_bind_int64(statement, index, value.toBool() ? 1 : 0) == SQLITE_OK;
    case Value::Type::Integer: return sqlite3_bind_int64(statement, index, value.toInt()) == SQLITE_OK;
    case Value::Type::Real: return sqlite3_bind_double(statement, index, value.toDouble()) == SQLITE_OK;
    case Value::Type::String:
        // SQLITE_TRANSIENT makes SQLite take its own copy. The statement lives on in the cache, so
        // it must not keep a pointer into the caller's value.
        return sqlite3_bind_text(statement, index, value.asString().data(), int(value.asString().size()), SQLITE_TRANSIENT)
            == SQLITE_OK;
    case Value::Type::Date: return sqlite3_bind_double(statement, index, value.asDate()->seconds) == SQLITE_OK;
    case Value::Type::Data:
        return sqlite3_bind_blob(statement, index, value.asData().data(), int(value.asData().size()), SQLITE_TRANSIENT)
            == SQLITE_OK;
    case Value::Type::Array:
    case Value::Type::Dictionary: return false;
    }
    return false;
}

// Converts an SQL function argument by the type SQLite reports, since no attribute is known here.
// A date therefore arrives as a real number and a boolean as an integer.
Value sqlValue(sqlite3_value* value)
{
    switch (sqlite3_value_type(value)) {
    case SQLITE_INTEGER: return Value(int64_t(sqlite3_value_int64(value)));
    case SQLITE_FLOAT: return Value(sqlite3_value_double(value));
    case SQLITE_TEXT: {
        // The text is asked for before its length: the text call may convert the value, and the
        // byte count must describe the converted form.
        auto const* text = reinterpret_cast<char const*>(sqlite3_value_text(value));
        return Value(std::string(text, size_t(sqlite3_value_bytes(value))));
    }
    case SQLITE_BLOB: {
        auto const* bytes = static_cast<uint8_t const*>(sqlite3_value_blob(value));
        return Value(Foundation::Data(bytes, bytes + sqlite3_value_bytes(value)));
    }
    default: return Value();
    }
}

// Reads a column as the attribute's type, not as the type stored in the cell, because SQLite lets
// the two differ. A stored 2.7 read as an Integer gives 2, and read as a Boolean gives true.
Value columnValue(sqlite3_stmt* statement, int column, AttributeType type)
{
    // The stored type has to be taken first: once a text or number call has converted the cell,
    // SQLite no longer defines what its type is.
    int kind = sqlite3_column_type(statement, column);
    if (kind == SQLITE_NULL)
        return Value();
    // A number found in a string attribute is turned into its text by SQLite, so a stored 5 reads
    // as "5".
    if (type == AttributeType::String) {
        auto const* text = reinterpret_cast<char const*>(sqlite3_column_text(statement, column));
        return Value(std::string(text ? text : "", size_t(sqlite3_column_bytes(statement, column))));
    }
    double number = 0;
    if (kind == SQLITE_TEXT) {
        auto const* text = reinterpret_cast<char const*>(sqlite3_column_text(statement, column));
        number = Foundation::leadingDouble(text ? text : "");
    } else if (kind == SQLITE_INTEGER) {
        // Integers are returned without passing through a double, which holds whole numbers
        // exactly only up to 2^53: 9007199254740993 would come back as 9007199254740992. Only
        // dates and reals take the conversion below.
        auto integer = sqlite3_column_int64(statement, column);
        if (type == AttributeType::Integer)
            return Value(int64_t(integer));
        if (type == AttributeType::Boolean)
            return Value(integer != 0);
        number = double(integer);
    } else {
        number = sqlite3_column_double(statement, column);
    }
    switch (type) {
    case AttributeType::Integer: return Value(int64_t(number));
    case AttributeType::Boolean: return Value(number != 0);
    case AttributeType::Real: return Value(number);
    case AttributeType::Date: return Value(Foundation::Date { number });
    case AttributeType::String: break;
    }
    return Value();
}

// The string operators, run by SQLite with the same code the in-memory evaluation uses.
void stringOperatorFunction(sqlite3_context* context, int argc, sqlite3_value** argv)
{
    // The function is registered for exactly four arguments: operator number, options, and the two
    // operands.
    if (argc != 4) {
        sqlite3_result_int(context, 0);
        return;
    }
    int op = sqlite3_value_int(argv[0]);
    unsigned options = unsigned(sqlite3_value_int(argv[1]));
    auto a = sqlValue(argv[2]);
    auto b = sqlValue(argv[3]);
    bool result = false;
    // Operator 0 is equality and takes values of different kinds. The others need two strings, so
    // a null or a number on either side gives 0 instead of NULL, and a NOT around the call then
    // yields 1.
    if (op == 0) {
        result = ValueCompare::equal(a, b, options);
    } else if (a.isString() && b.isString()) {
        // The position in this table is the number Compiler::comparison() writes into the SQL: 3
        // is Contains, for instance. Reordering one without the other would silently run the wrong
        // operator.
        static constexpr StringOps::Operator ops[] = { StringOps::Operator::Equal, StringOps::Operator::BeginsWith,
            StringOps::Operator::EndsWith, StringOps::Operator::Contains, StringOps::Operator::Like,
            StringOps::Operator::Matches };
        if (op > 0 && op < 6)
            result = StringOps::apply(ops[op], a.asString(), b.asString(), options);
    }
    sqlite3_result_int(context, result ? 1 : 0);
}

// SQLite passes lengths in bytes and does not promise a terminating zero, hence the views. fetch()
// names this collation ZNOCASE in its ORDER BY.
int collateCaseInsensitive(void*, int lengthA, void const* a, int lengthB, void const* b)
{
    return StringOps::compareCaseInsensitive(
        std::string_view(static_cast<char const*>(a), size_t(lengthA)), std::string_view(static_cast<char const*>(b), size_t(lengthB)));
}

// Same calling convention as above, registered as ZLOCALIZED. Both collations serve sorting;
// string comparisons in predicates go through zstrop instead.
int collateLocalized(void*, int lengthA, void const* a, int lengthB, void const* b)
{
    return StringOps::compareLocalizedCaseInsensitive(
        std::string_view(static_cast<char const*>(a), size_t(lengthA)), std::string_view(static_cast<char const*>(b), size_t(lengthB)));
}

// Why files cannot be made or grown in the database's folder, looked at directly: SQLite's own
// error may come from the last of several files it tried (a missing log file, say).
int folderReason(sqlite3* db)
{
    // The name is empty for a temporary or in-memory database, which has no folder to look at.
    char const* file = sqlite3_db_filename(db, "main");
    if (!file || !*file)
        return EIO;
    std::string path(file);
    auto slash = path.rfind('/');
    // Keeps at least one character, so a file directly under the root is judged by "/" and not by
    // an empty path: "/a.db" has its slash at 0 and gives "/", while "/var/a.db" has it at 4 and
    // gives "/var".
    int reason = Foundation::FileSystem::writeRefusal(slash == std::string::npos ? std::string(".") : path.substr(0, std::max<size_t>(slash, 1)));
    // A folder that can be written does not explain the failure, so it is reported as a plain
    // input/output error.
    return reason ? reason : EIO;
}

// Turns the connection's last error into one errno value that callers can show or act on. It
// describes the latest call on the connection, so it must be asked before a rollback or any other
// statement.
int failureReasonOf(sqlite3* db)
{
    if (!db)
        return EIO;
    int code = sqlite3_extended_errcode(db);
    // The system's error, when the one SQLite saw is among those a person can act on; it may be left
    // from an earlier call that failed harmlessly, so it is trusted only where SQLite's own code
    // points at the file system.
    int system = sqlite3_system_errno(db);
    bool systemTells = system == ENOSPC || system == EDQUOT || system == EROFS || system == EACCES || system == EPERM;
    // The low byte of an extended code is the primary one: SQLITE_IOERR_WRITE is 778, or 0x30A,
    // and its low byte 10 is SQLITE_IOERR. Without the mask none of the detailed codes would match
    // a case.
    switch (code & 0xff) {
    // A full disk and a used-up quota share one SQLite code; the system error tells them apart.
    case SQLITE_FULL: return system == EDQUOT ? EDQUOT : ENOSPC;
    case SQLITE_READONLY: return system == EACCES || system == EPERM ? EACCES : EROFS;
    case SQLITE_PERM:
    case SQLITE_AUTH: return EACCES;
    case SQLITE_IOERR:
    // EPERM is folded into EACCES so that callers meet one value for missing rights. When the
    // system error is not one of the five telling ones, the folder itself is examined.
    case SQLITE_CANTOPEN: return systemTells ? (system == EPERM ? EACCES : system) : folderReason(db);
    default: return EIO;
    }
}

// Whether the last statement failed because of what the file holds, as SQLite tells it: no database
// at all (its header is not SQLite's) or a malformed one. Locks, permissions, a full disk and every
// other failure leave the file as good as it was.
bool failedOnDamageOf(sqlite3* db)
{
    int code = db ? sqlite3_extended_errcode(db) & 0xff : SQLITE_OK;
    return code == SQLITE_NOTADB || code == SQLITE_CORRUPT;
}

// In SQLite's words, for the log.
std::string damageOf(sqlite3* db)
{
    return std::string("SQLite finds it: ") + sqlite3_errmsg(db);
}

// Called after regular files have been ruled out. The mode comes from stat(), which follows links,
// so a link does not appear here and what is left is a character or block device.
char const* kindOfFile(mode_t mode)
{
    if (S_ISDIR(mode))
        return "a folder";
    if (S_ISFIFO(mode))
        return "a pipe";
    if (S_ISSOCK(mode))
        return "a socket";
    return "a device";
}

// Whether this process may read the regular file at the path: 0, or why not. Tried by opening it,
// as SQLite will, so that it answers for the rights the process holds now.
int readRefusal(std::string const& path)
{
    // The caller has already made sure that a regular file is here; opening a pipe this way would
    // wait for a writer.
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return errno;
    ::close(fd);
    return 0;
}

// Runs SQL that takes no parameters, dropping any rows it returns. The cause of a failure stays in
// the connection, where failureReasonOf() finds it.
bool execute(sqlite3* db, std::string const& sql)
{
    return sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr) == SQLITE_OK;
}

// The stored metadata of an open database, with "NSStoreModelVersionHashes" as a dictionary.
std::optional<Foundation::Dictionary> readMetadata(sqlite3* db)
{
    // Stays empty until the rows have been read to the end. A missing table and an error halfway
    // both give no metadata instead of a partial set that could be taken for the whole.
    std::optional<Foundation::Dictionary> result;
    sqlite3_stmt* statement = nullptr;
    if (sqlite3_prepare_v2(db, "SELECT Z_KEY, Z_VALUE FROM Z_METADATA", -1, &statement, nullptr) == SQLITE_OK) {
        Foundation::Dictionary metadata;
        int rc;
        while ((rc = sqlite3_step(statement)) == SQLITE_ROW) {
            auto const* key = reinterpret_cast<char const*>(sqlite3_column_text(statement, 0));
            auto const* text = reinterpret_cast<char const*>(sqlite3_column_text(statement, 1));
            if (!key || !text)
                continue;
            if (std::string_view(key) == kHashesKey) {
                // The last argument turns exceptions off, so malformed text yields a value that is
                // not an object. The key is then left out, and isUpToDate() treats the store as
                // one to migrate.
                auto json = nlohmann::json::parse(text, nullptr, false);
                if (!json.is_object())
                    continue;
                Foundation::Dictionary hashes;
                for (auto const& [entity, hash] : json.items()) {
                    if (hash.is_string())
                        hashes.set(entity, Value(hash.get<std::string>()));
                }
                metadata.set(key, Value(std::move(hashes)));
            } else {
                metadata.set(key, Value(std::string(text)));
            }
        }
        if (rc == SQLITE_DONE)
            result = std::move(metadata);
    }
    // Reached after a failed prepare too; finalizing a null statement does nothing.
    sqlite3_finalize(statement);
    return result;
}

// Whether the stored entity hashes are exactly the model's.
bool isUpToDate(std::optional<Foundation::Dictionary> const& current, Model const& model)
{
    if (!current)
        return false;
    auto wanted = model.entityVersionHashes();
    auto const& stored = (*current)[kHashesKey];
    // Comparing the sizes first lets the loop below check one direction only. With stored hashes
    // for A, B and C and a model of A and B, each wanted hash would be found, yet the sets differ.
    if (!stored.isDictionary() || stored.asDictionary().size() != wanted.size())
        return false;
    for (auto const& [entity, hash] : wanted) {
        auto const& value = stored[entity];
        if (!value.isString() || value.asString() != hash)
            return false;
    }
    return true;
}

// What every connection of a store has: a busy timeout, extended codes, and the functions and
// collations the predicates use.
void prepareConnection(sqlite3* db)
{
    // A statement that meets another connection's lock retries for up to 5000 milliseconds before
    // it fails as busy.
    sqlite3_busy_timeout(db, 5000);
    sqlite3_extended_result_codes(db, 1);
    // The function must exist before a predicate is prepared, or the statement does not compile.
    // Deterministic tells SQLite that equal arguments give equal results, so it may compute a
    // constant call once.
    sqlite3_create_function_v2(db, "zstrop", 4, SQLITE_UTF8 | SQLITE_DETERMINISTIC, nullptr, stringOperatorFunction, nullptr,
        nullptr, nullptr);
    // These two names are written out again in the ORDER BY of fetch() and must stay the same in
    // both places.
    sqlite3_create_collation_v2(db, "ZNOCASE", SQLITE_UTF8, nullptr, collateCaseInsensitive, nullptr);
    sqlite3_create_collation_v2(db, "ZLOCALIZED", SQLITE_UTF8, nullptr, collateLocalized, nullptr);
}

// Resets a cached statement when the scope ends, whatever path it leaves by.
struct StatementUse {
    sqlite3_stmt* statement;
    ~StatementUse()
    {
        if (statement) {
            // An unreset statement refuses new bindings and can keep its read transaction open.
            // Clearing the bindings also frees the copies of texts and blobs that bindValue() had
            // SQLite make.
            sqlite3_reset(statement);
            sqlite3_clear_bindings(statement);
        }
    }
};

// ----------------------------------------------------------------------------------------------
// Predicate to SQL. Key paths are checked against the model; constants become "?" parameters
// in the order they appear in the text.

class Compiler {
public:
    // Filled by emit(), one entry for each "?" written. Callers bind entry i to parameter i + 1,
    // so text and values have to be added in the same order.
    std::vector<Value> parameters;

    // Appends the SQL for a predicate about one row of the entity, the row named by alias. It
    // calls itself for subpredicates with the same entity and alias. When it returns false, the
    // text and the parameters may be half written and must be dropped.
    bool predicate(Predicate const& p, EntityDescription const& entity, std::string const& alias, std::string& out)
    {
        switch (p.kind()) {
        case Predicate::Kind::True: out += "1"; return true;
        case Predicate::Kind::False: out += "0"; return true;
        case Predicate::Kind::Not:
            out += "(NOT ";
            if (!predicate(*p.subpredicates().front(), entity, alias, out))
                return false;
            out += ")";
            return true;
        case Predicate::Kind::And:
        case Predicate::Kind::Or: {
            // The parentheses keep the meaning when groups nest: an Or of A and B inside an And
            // with C becomes ((A OR B) AND C), where the bare text would bind as A OR (B AND C).
            out += "(";
            bool first = true;
            for (auto const& sub : p.subpredicates()) {
                if (!first)
                    out += p.kind() == Predicate::Kind::And ? " AND " : " OR ";
                first = false;
                if (!predicate(*sub, entity, alias, out))
                    return false;
            }
            out += ")";
            return true;
        }
        case Predicate::Kind::Comparison: return comparison(p, entity, alias, out);
        }
        return false;
    }

    // One operand, worked out but not yet written. It is held in pieces because comparison() needs
    // the types of both operands to convert constants, and must know whether a sub-select is
    // needed before placing the text.
    struct Side {
        enum class Kind { Column, Constant, Object, List } kind { Kind::Column };
        std::string sql;
        // Set when the path crosses a to-many relationship. The operand then stands for many
        // values, and from and where hold the tables and links that reach them.
        bool collection { false };
        std::vector<std::string> from;
        std::vector<std::string> where;
        // When the first step leaves the row by its row number, "outer IN (SELECT inner ...)" lets
        // SQLite start from the related rows instead of testing every row of the entity.
        std::string correlationInner;
        // Empty when the path starts with a to-one step; comparison() then uses EXISTS instead of
        // IN.
        std::string correlationOuter;
        // Set when the path ends in an attribute. A path that ends in a relationship, or SELF,
        // leaves it empty and sets isObject, so the operand is compared by row number.
        std::optional<AttributeType> type;
        bool isObject { false };
        Value constant;
        std::vector<Value> list;
    };

    // A key path as one scalar expression when it crosses only to-one relationships, else as the
    // joins of a correlated sub-select with the value expression of its last step.
    bool keyPath(std::vector<std::string> const& path, EntityDescription const& root, std::string const& alias, Side& side)
    {
        // On success a key path always gives a column operand. False means that a step is not in
        // the model or that something follows an attribute, and the whole predicate is then
        // refused.
        side.kind = Side::Kind::Column;
        if (path.empty()) {
            side.sql = alias + ".Z_PK";
            side.isObject = true;
            return true;
        }
        // A first walk checks every step and looks for a to-many relationship, so the two ways of
        // writing SQL below can follow relationships without testing them again.
        bool crossesToMany = false;
        {
            auto const* entity = &root;
            for (size_t i = 0; i < path.size(); ++i) {
                if (auto const* attribute = entity->attribute(path[i])) {
                    (void)attribute;
                    // An attribute has to be the last step, since a plain value has nothing
                    // further to follow.
                    if (i + 1 != path.size())
                        return false;
                    break;
                }
                auto const* relationship = entity->relationship(path[i]);
                if (!relationship)
                    return false;
                crossesToMany |= relationship->toMany;
                entity = relationship->destinationEntity;
            }
        }
        auto const* entity = &root;
        // Each step after the first wraps what came before. For "author.name" the first step gives
        // t0."author", and the second gives (SELECT x1."name" FROM "Person" x1 WHERE x1.Z_PK =
        // t0."author"), with Person as the destination. An empty link finds no row, so the whole
        // expression is NULL.
        if (!crossesToMany) {
            std::string expression;
            for (size_t i = 0; i < path.size(); ++i) {
                auto const* attribute = entity->attribute(path[i]);
                std::string column = attribute ? sqlName(attribute->name) : sqlName(path[i]);
                if (i == 0) {
                    expression = alias + "." + column;
                } else {
                    // At this point entity is already the destination of the previous step, so the
                    // sub-select reads the related table. A path that ends in a relationship
                    // yields the key column itself, without visiting the related row.
                    auto a = nextAlias();
                    expression = "(SELECT " + a + "." + column + " FROM " + sqlName(entity->name()) + " " + a + " WHERE " + a
                        + ".Z_PK = " + expression + ")";
                }
                side.isObject = !attribute;
                if (attribute) {
                    side.type = attribute->type;
                } else {
                    entity = entity->relationship(path[i])->destinationEntity;
                    side.isObject = true;
                }
            }
            side.sql = expression;
            return true;
        }
        // Builds a chain of joins for a path with many values. For "books.title", with the link
        // kept in Book's "author" column, from gets "Book" x1, the correlation pairs x1."author"
        // with t0.Z_PK, and the value becomes x1."title".
        side.collection = true;
        std::string current = alias;
        for (auto const& key : path) {
            if (auto const* attribute = entity->attribute(key)) {
                side.sql = current + "." + sqlName(attribute->name);
                side.type = attribute->type;
                return true;
            }
            auto const* relationship = entity->relationship(key);
            auto const* destination = relationship->destinationEntity;
            auto next = nextAlias();
            // The correlation must name the outer row, which only the first step touches. Later
            // steps link one joined table to the next in where.
            bool first = current == alias;
            if (!relationship->toMany) {
                side.from.push_back(sqlName(destination->name()) + " " + next);
                // The key column sits on the near side here, so the related row is found by its
                // own number.
                side.where.push_back(next + ".Z_PK = " + current + "." + sqlName(relationship->name));
            } else if (auto join = SQLiteStore::joinTable(*entity, *relationship)) {
                // Many-to-many links go through a table of pairs and need two aliases, one for the
                // pair and one for the related row. When joinTable() gives nothing for a to-many
                // relationship, the key is in the destination's column named by the inverse.
                auto j = nextAlias();
                side.from.push_back(sqlName(join->table) + " " + j);
                side.from.push_back(sqlName(destination->name()) + " " + next);
                if (first) {
                    side.correlationInner = j + "." + join->ownColumn;
                    side.correlationOuter = current + ".Z_PK";
                } else {
                    side.where.push_back(j + "." + join->ownColumn + " = " + current + ".Z_PK");
                }
                side.where.push_back(next + ".Z_PK = " + j + "." + join->otherColumn);
            } else {
                side.from.push_back(sqlName(destination->name()) + " " + next);
                if (first) {
                    side.correlationInner = next + "." + sqlName(relationship->inverse);
                    side.correlationOuter = current + ".Z_PK";
                } else {
                    side.where.push_back(next + "." + sqlName(relationship->inverse) + " = " + current + ".Z_PK");
                }
            }
            current = next;
            entity = destination;
        }
        // The path ended on a relationship, so the value is the related row's number and can be
        // compared with an object.
        side.sql = current + ".Z_PK";
        side.isObject = true;
        return true;
    }

    // Sorts an operand of the predicate into a Side without writing SQL or parameters. False means
    // it has no SQL form, such as a dictionary constant or a list item that is not a plain
    // constant.
    bool expression(Predicate::Expression const& e, EntityDescription const& entity, std::string const& alias, Side& side)
    {
        using Kind = Predicate::Expression::Kind;
        switch (e.kind) {
        case Kind::KeyPath: return keyPath(e.keyPath, entity, alias, side);
        case Kind::Constant:
            if (e.constant.isArray() || e.constant.isDictionary())
                return false;
            side.kind = Side::Kind::Constant;
            side.constant = e.constant;
            return true;
        case Kind::Object: {
            side.kind = Side::Kind::Object;
            // An object that was never saved has no row, so it can match nothing.
            auto pk = e.object ? e.object->objectID() : 0;
            side.constant = pk > 0 ? Value(int64_t(pk)) : Value(int64_t(-1));
            side.isObject = true;
            return true;
        }
        case Kind::List:
            side.kind = Side::Kind::List;
            for (auto const& item : e.items) {
                if (item.kind != Kind::Constant || item.constant.isArray() || item.constant.isDictionary())
                    return false;
                side.list.push_back(item.constant);
            }
            return true;
        }
        return false;
    }

    // Writes the operand and appends its values to parameters in the same step. Calls must
    // therefore follow the order of the SQL text, left before right. A given type is that of the
    // column on the other side, toward which constants are converted.
    void emit(Side const& side, AttributeType const* otherType, std::string& out)
    {
        switch (side.kind) {
        case Side::Kind::Column: out += side.sql; return;
        case Side::Kind::Constant:
        case Side::Kind::Object:
            out += "?";
            parameters.push_back(otherType ? ValueCompare::coerce(side.constant, *otherType) : side.constant);
            return;
        case Side::Kind::List:
            // An empty list writes "()", which SQLite accepts after IN and treats as matching
            // nothing.
            out += "(";
            for (size_t i = 0; i < side.list.size(); ++i) {
                out += i ? ",?" : "?";
                parameters.push_back(otherType ? ValueCompare::coerce(side.list[i], *otherType) : side.list[i]);
            }
            out += ")";
            return;
        }
    }

    // Builds the test for one pair of values first, then wraps it in a sub-select when one side
    // has many values. Key paths add no parameters of their own, so the wrapping does not disturb
    // their order.
    bool comparison(Predicate const& p, EntityDescription const& entity, std::string const& alias, std::string& out)
    {
        using Op = Predicate::Operator;
        Side left, right;
        if (!expression(p.left(), entity, alias, left) || !expression(p.right(), entity, alias, right))
            return false;
        // Only one sub-select is written, so at most one side may stand for many values.
        if (left.collection && right.collection)
            return false;
        if (left.kind == Side::Kind::List)
            return false;
        // A list is accepted with IN alone, and IN with a list alone. Using a to-many key path on
        // the right of IN is refused here.
        if ((p.op() == Op::In) != (right.kind == Side::Kind::List))
            return false;
        // Objects are compared by row number, which says whether two are the same but carries no
        // order and no text. The options are ignored for them as well.
        bool objects = left.isObject || right.isObject;
        if (objects && p.op() != Op::Equal && p.op() != Op::NotEqual && p.op() != Op::In)
            return false;

        std::string condition;
        // Each constant takes the type of the opposite column. For age == "5" with an Integer age,
        // rightType is Integer and the constant on the right is converted toward it. The pointers
        // lead into left and right and are valid for this call.
        AttributeType const* leftType = right.kind == Side::Kind::Column && right.type ? &*right.type : nullptr;
        AttributeType const* rightType = left.kind == Side::Kind::Column && left.type ? &*left.type : nullptr;
        int stringOp = -1;
        switch (p.op()) {
        case Op::Equal:
        case Op::NotEqual:
            if (p.options() && !objects) {
                // The first argument, 0, selects equality in stringOperatorFunction(), which
                // applies the case and diacritic options that a plain IS could not.
                condition += p.op() == Op::NotEqual ? "(NOT zstrop(0, " : "(zstrop(0, ";
                condition += std::to_string(p.options()) + ", ";
                emit(left, leftType, condition);
                condition += ", ";
                emit(right, rightType, condition);
                condition += "))";
            } else {
                condition += "(";
                emit(left, leftType, condition);
                // IS treats two NULLs as equal and gives 1 or 0, where = would give NULL. That
                // lets a comparison with nil find empty columns, and keeps a surrounding NOT
                // meaningful.
                condition += p.op() == Op::Equal ? " IS " : " IS NOT ";
                emit(right, rightType, condition);
                condition += ")";
            }
            break;
        case Op::Less:
        case Op::LessEqual:
        case Op::Greater:
        case Op::GreaterEqual: {
            char const* symbol = p.op() == Op::Less ? " < " : p.op() == Op::LessEqual ? " <= " : p.op() == Op::Greater ? " > " : " >= ";
            condition += "((";
            emit(left, leftType, condition);
            condition += symbol;
            emit(right, rightType, condition);
            // A comparison with NULL is NULL, and NOT NULL is still NULL, which would drop the row
            // from both a condition and its negation. IS TRUE makes it 0, so with an empty age NOT
            // (age < 5) holds.
            condition += ") IS TRUE)";
            break;
        }
        case Op::In:
            condition += "((";
            emit(left, leftType, condition);
            condition += " IN ";
            emit(right, rightType, condition);
            // Needed for the same reason: 3 IN (1, NULL) is NULL in SQL, and becomes 0 here.
            condition += ") IS TRUE)";
            break;
        // The numbers 1 to 5 are positions in the operator table of stringOperatorFunction().
        case Op::BeginsWith: stringOp = 1; break;
        case Op::EndsWith: stringOp = 2; break;
        case Op::Contains: stringOp = 3; break;
        case Op::Like: stringOp = 4; break;
        case Op::Matches: stringOp = 5; break;
        }
        if (stringOp > 0) {
            condition += "(zstrop(" + std::to_string(stringOp) + ", " + std::to_string(p.options()) + ", ";
            emit(left, leftType, condition);
            condition += ", ";
            emit(right, rightType, condition);
            condition += ") = 1)";
        }

        auto const& collectionSide = left.collection ? left : right;
        bool collection = left.collection || right.collection;
        // With a single value ANY and ALL mean the same as no modifier, so only NONE changes the
        // text.
        if (!collection) {
            if (p.modifier() == Predicate::Modifier::None)
                out += "(NOT " + condition + ")";
            else
                out += condition;
            return true;
        }
        // The tables are separated by commas and each link in where ends in " AND ". The value
        // test, or its negation, can then follow directly, even when there are no links.
        std::string from;
        for (auto const& item : collectionSide.from)
            from += (from.empty() ? "" : ", ") + item;
        std::string where;
        for (auto const& item : collectionSide.where)
            where += item + " AND ";
        if (!collectionSide.correlationOuter.empty()) {
            // Example: ANY books.title == "A" becomes (t0.Z_PK IN (SELECT x1."author" FROM "Book"
            // x1 WHERE (x1."title" IS ?))). The inner select does not mention t0, so SQLite can
            // run it once and look the rows up by number.
            auto const& outer = collectionSide.correlationOuter;
            auto select = "(SELECT " + collectionSide.correlationInner + " FROM " + from + " WHERE " + where;
            switch (p.modifier()) {
            case Predicate::Modifier::Direct:
            case Predicate::Modifier::Any:
                out += "(" + outer + " IN " + select + condition + "))";
                break;
            case Predicate::Modifier::All:
                out += "(NOT (" + outer + " IN " + select + "NOT " + condition + ")))";
                break;
            case Predicate::Modifier::None:
                out += "(NOT (" + outer + " IN " + select + condition + ")))";
                break;
            }
            return true;
        }
        // Used when the first step is to-one: the sub-select refers to the outer row and stops at
        // the first match.
        switch (p.modifier()) {
        case Predicate::Modifier::Direct:
        case Predicate::Modifier::Any:
            out += "EXISTS (SELECT 1 FROM " + from + " WHERE " + where + condition + ")";
            break;
        // ALL is asked as "no related row fails the test", so it holds when there are no related
        // rows.
        case Predicate::Modifier::All:
            out += "(NOT EXISTS (SELECT 1 FROM " + from + " WHERE " + where + "NOT " + condition + "))";
            break;
        case Predicate::Modifier::None:
            out += "(NOT EXISTS (SELECT 1 FROM " + from + " WHERE " + where + condition + "))";
            break;
        }
        return true;
    }

    // Aliases are numbered across the whole statement, so nested sub-selects do not hide one
    // another's tables. The outer row is t0, which this cannot produce.
    std::string nextAlias() { return "x" + std::to_string(++m_aliases); }

private:
    int m_aliases { 0 };
};

}

// ------------------------------------------------------------------------------------------------

SQLiteStore::SQLiteStore(sqlite3* db, std::shared_ptr<Model const> model, bool readOnly)
    : m_db(db)
    , m_model(std::move(model))
    , m_readOnly(readOnly)
{
}

// Statements go before the connection: SQLite keeps a connection alive behind close_v2 while
// statements on it remain.
SQLiteStore::~SQLiteStore()
{
    for (auto& [sql, statement] : m_statements)
        sqlite3_finalize(statement);
    sqlite3_close_v2(m_db);
}

// Tells where a many-to-many relationship, or a to-many one without an inverse, keeps its pairs.
// No result means the link is a key column on one of the two tables.
std::optional<SQLiteStore::JoinTable> SQLiteStore::joinTable(EntityDescription const& entity, RelationshipDescription const& relationship)
{
    if (!relationship.toMany)
        return std::nullopt;
    auto const* inverse = relationship.inverseRelationship;
    if (inverse && !inverse->toMany)
        return std::nullopt;
    // Both ends must arrive at the same table, so the smaller pair of entity and relationship name
    // owns it. For Book.tags and Tag.books, ("Book", "tags") is smaller: both use Z_Book_tags,
    // with Book's number in Z_SRC and Tag's in Z_DST. Equal pairs, a relationship that is its own
    // inverse, count as owner.
    bool owner = !inverse
        || std::make_pair(entity.name(), relationship.name) <= std::make_pair(relationship.destination, inverse->name);
    std::string table = owner ? "Z_" + entity.name() + "_" + relationship.name : "Z_" + relationship.destination + "_" + inverse->name;
    return JoinTable { table, owner ? "Z_SRC" : "Z_DST", owner ? "Z_DST" : "Z_SRC", owner };
}

// Returns a connected store, migrated when it is writable, or null with the cause in failure and
// details in refusal; both pointers may be null. The checks run from the path inward: kind of
// file, right to read, connection, schema, migration.
std::unique_ptr<SQLiteStore> SQLiteStore::open(std::string const& path, std::shared_ptr<Model const> model, bool readOnly,
    int* failure, Refusal* refusal)
{
    auto fail = [failure](sqlite3* db) -> std::unique_ptr<SQLiteStore> {
        if (failure)
            *failure = failureReasonOf(db);
        return nullptr;
    };
    if (!model || !model->isFinished())
        return fail(nullptr);
    // Only a regular file (or a link to one) can be a store; a pipe there would hold the open for
    // good, waiting for a writer.
    struct stat info { };
    // A missing file is not an error yet. It carries ENOENT through the checks below, and opening
    // for writing then creates it.
    int found = ::stat(path.c_str(), &info) == 0 ? 0 : errno;
    if (found == 0 && !S_ISREG(info.st_mode)) {
        if (refusal) {
            refusal->damage = std::string("it is not a regular file (") + kindOfFile(info.st_mode) + ")";
            refusal->notAFile = true;
        }
        return fail(nullptr);
    }
    // A file this user may not read (or in a folder it may not enter) is not ours to judge: SQLite
    // would only say it cannot open it, as for a folder that cannot be written.
    int unread = found == 0 ? readRefusal(path) : found;
    if (unread == EACCES || unread == EPERM) {
        if (failure)
            *failure = EACCES;
        if (refusal)
            refusal->notReadable = true;
        return nullptr;
    }
    sqlite3* db = nullptr;
    int flags = readOnly ? SQLITE_OPEN_READONLY : (SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE);
    // SQLite can hand out a connection even when opening fails. It holds the error and still has
    // to be closed, hence reading the reason first and closing afterwards.
    if (sqlite3_open_v2(path.c_str(), &db, flags, nullptr) != SQLITE_OK) {
        if (db)
            sqlite3_extended_result_codes(db, 1);
        fail(db);
        sqlite3_close_v2(db);
        return nullptr;
    }
    prepareConnection(db);

    // A file the system will not let us write (a catalogue among installed resources) opens for
    // reading only; it is then used as it is, without a write-ahead log or migration.
    if (!readOnly && sqlite3_db_readonly(db, "main") == 1)
        readOnly = true;
    // From here the store owns the connection, and leaving by any return closes it. Reasons are
    // copied out before that happens.
    std::unique_ptr<SQLiteStore> store(new SQLiteStore(db, model, readOnly));
    // Reading the schema fails at once on a file that is not a database.
    if (!execute(db, "SELECT count(*) FROM sqlite_master")) {
        // Taken at once, since later calls on this connection would replace the error.
        int reason = failureReasonOf(db);
        // A store in write-ahead mode cannot even be read where the index of its log cannot be made
        // beside it (the disk full, the folder not writable): it is read without that file instead,
        // a store whose saves are refused for that reason.
        bool refusedWrite = reason == ENOSPC || reason == EDQUOT || reason == EROFS || reason == EACCES;
        if (refusedWrite && Foundation::FileSystem::isFile(path)) {
            if (auto reading = openForReading(path, model, reason))
                return reading;
        }
        if (failure)
            *failure = reason;
        if (refusal && failedOnDamageOf(db))
            refusal->damage = damageOf(db);
        // A store that is not opened is left as it is: its log is not written into it on closing.
        sqlite3_db_config(db, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
        return nullptr;
    }
    // A store opened for reading alone is handed back without being compared with the model. A
    // table or column it lacks shows up later as a statement that cannot be prepared.
    if (!readOnly) {
        // The write-ahead log is best effort: a folder that cannot hold it keeps the rollback journal.
        execute(db, "PRAGMA journal_mode=WAL");
        if (!store->migrate()) {
            if (failure)
                *failure = store->m_migrationFailure;
            if (refusal)
                refusal->damage = store->m_migrationDamage;
            sqlite3_db_config(db, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
            return nullptr;
        }
    }
    return store;
}

// Renames the database and its companion files to a free name and returns that name. Without a
// result, the file at the path has not been moved by this call.
std::optional<std::string> SQLiteStore::setAside(std::string const& path, std::string_view why)
{
    using Foundation::FileSystem;
    auto aside = Foundation::StoredList::freeAsidePath(path);
    if (!aside || !FileSystem::exists(path)) {
        Foundation::Log::message("%@ cannot be used (%@) and could not be set aside", path, std::string(why));
        return std::nullopt;
    }
    // The log and the journal go first and with it: left behind, a new store at the name would take
    // their pages for its own. The index of the log goes too, though it could be made again.
    std::vector<std::string> moved;
    bool whole = true;
    // The database itself goes last, after its companions. If one of them cannot be moved, the
    // main file is still in place and the earlier moves can be taken back.
    for (char const* companion : { "-wal", "-journal", "-shm" }) {
        if (!FileSystem::exists(path + companion))
            continue;
        if (!FileSystem::move(path + companion, *aside + companion)) {
            whole = false;
            break;
        }
        moved.push_back(companion);
    }
    if (whole && FileSystem::move(path, *aside)) {
        Foundation::Log::message("%@ cannot be used (%@): kept as %@, a new store is made in its place", path, std::string(why), *aside);
        return aside;
    }
    // Puts back what was moved, so the log rejoins the database it belongs to. The outcome of
    // these moves is not checked.
    for (auto const& companion : moved)
        FileSystem::move(*aside + companion, path + companion);
    Foundation::Log::message("%@ cannot be used (%@) and could not be set aside", path, std::string(why));
    return std::nullopt;
}

// Clears the path for a new store by deleting, where setAside() keeps the old files. A folder at
// the path is renamed instead, because unlink() does not remove folders.
bool SQLiteStore::discard(std::string const& path, std::string_view why)
{
    using Foundation::FileSystem;
    if (FileSystem::isDirectory(path) && !FileSystem::isSymlink(path))
        return setAside(path, why).has_value();
    // The empty suffix stands for the database itself and comes last, so a companion that cannot
    // be removed stops the loop before the main file is touched.
    for (char const* companion : { "-wal", "-journal", "-shm", "" }) {
        auto file = path + companion;
        // A link is looked for as well, because one may point nowhere and still occupy the name.
        // unlink() removes the link, not what it points to.
        if (FileSystem::exists(file) || FileSystem::isSymlink(file)) {
            if (::unlink(file.c_str()) != 0) {
                Foundation::Log::message("%@ cannot be used (%@) and could not be removed", path, std::string(why));
                return false;
            }
        }
    }
    Foundation::Log::message("%@ cannot be used (%@): removed, a new store is made in its place", path, std::string(why));
    return true;
}

// Looks at the last error on the connection, so it has to be asked right after the failed
// operation. Empty when that error was not about the contents of the file.
std::string SQLiteStore::damageMet() const
{
    return failedOnDamageOf(m_db) ? damageOf(m_db) : std::string();
}

// Closing the last connection normally copies the write-ahead log into the database and removes
// it. This turns that off, so both files stay as they are.
void SQLiteStore::leaveFileAsItIs()
{
    sqlite3_db_config(m_db, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
}

// Second attempt of open() for a store that could not be read the usual way because its folder or
// disk refuses writes. The reason is kept in the store, and the path marks it as one that
// reopenForWriting() may try again.
std::unique_ptr<SQLiteStore> SQLiteStore::openForReading(std::string const& path, std::shared_ptr<Model const> model, int reason)
{
    sqlite3* db = nullptr;
    int opened;
    if (Foundation::FileSystem::fileSize(path + "-wal").value_or(0) > 0) {
        // The log holds changes: exclusive locking keeps the log's index in this connection's memory,
        // so nothing is made or written beside the file, and the "unix-none" file system takes no
        // locks, so the connection keeps no other one of this process out (nothing writes the store
        // while it cannot be written).
        opened = sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, "unix-none");
        // The locking mode has to be set before the first read: that is when SQLite decides
        // whether the log's index goes into shared memory or into its own.
        if (opened == SQLITE_OK && !execute(db, "PRAGMA locking_mode=EXCLUSIVE"))
            opened = SQLITE_ERROR;
    } else {
        // Without a log the file is the whole store, read as it stands.
        std::string uri = "file:";
        // The path becomes part of a URI, where "?", "#" and "%" have meanings of their own, so
        // other bytes are written as hex: a space becomes %20. Reading the path as unsigned char
        // keeps UTF-8 bytes in the range isalnum() accepts and gives two digits each.
        for (unsigned char c : path) {
            if (std::isalnum(c) || c == '/' || c == '.' || c == '_' || c == '-' || c == '~') {
                uri += char(c);
            } else {
                char escaped[4];
                std::snprintf(escaped, sizeof escaped, "%%%02X", c);
                uri += escaped;
            }
        }
        // Immutable promises SQLite that the file does not change, so it takes no locks and looks
        // for no log or journal.
        uri += "?immutable=1";
        opened = sqlite3_open_v2(uri.c_str(), &db, SQLITE_OPEN_READONLY | SQLITE_OPEN_URI, nullptr);
    }
    if (opened != SQLITE_OK) {
        sqlite3_close_v2(db);
        return nullptr;
    }
    prepareConnection(db);
    // Marked read-only from the start. The early return below destroys the store, which also
    // closes the connection.
    std::unique_ptr<SQLiteStore> store(new SQLiteStore(db, std::move(model), true));
    // Without a migration, only a store that is up to the model can be read.
    if (!execute(db, "SELECT count(*) FROM sqlite_master") || !isUpToDate(readMetadata(db), *store->m_model))
        return nullptr;
    store->m_readOnlyReason = reason;
    store->m_writablePath = path;
    return store;
}

// Tries to replace the reading connection with a writing one and returns whether the store can now
// be written. No migration is needed, since openForReading() accepts only stores that match the
// model.
bool SQLiteStore::reopenForWriting()
{
    // Without a saved path the store was opened read-only for another reason and stays that way; a
    // store that can already be written reports success.
    if (!m_readOnly || m_writablePath.empty())
        return !m_readOnly;
    sqlite3* db = nullptr;
    int reason = 0;
    // SQLITE_OPEN_CREATE is left out on purpose of the result: a file that has vanished gives an
    // error here instead of a new, empty database.
    if (sqlite3_open_v2(m_writablePath.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) {
        if (db)
            sqlite3_extended_result_codes(db, 1);
        reason = failureReasonOf(db);
    } else {
        prepareConnection(db);
        // Reading the schema makes the index of the log, which is what could not be made before.
        if (sqlite3_db_readonly(db, "main") == 1)
            reason = EROFS;
        else if (!execute(db, "SELECT count(*) FROM sqlite_master"))
            reason = failureReasonOf(db);
    }
    // The old connection and its statements have not been touched yet, so the store goes on
    // reading as before, with the newer reason recorded.
    if (reason) {
        sqlite3_close_v2(db);
        m_readOnlyReason = reason;
        return false;
    }
    execute(db, "PRAGMA journal_mode=WAL");
    // Prepared statements belong to the connection that made them. They must be finalized and
    // forgotten before the switch, or the cache would go on running against the old one.
    for (auto& [sql, statement] : m_statements)
        sqlite3_finalize(statement);
    m_statements.clear();
    // The reading connection leaves the log to the new one, whatever it might do with it on closing.
    sqlite3_db_config(m_db, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
    sqlite3_close_v2(m_db);
    m_db = db;
    m_readOnly = false;
    m_readOnlyReason = EROFS;
    m_writablePath.clear();
    return true;
}

// Reads through a short-lived connection of its own, so no store needs to be open. Without the
// create flag a missing file gives no result and is not made.
std::optional<Foundation::Dictionary> SQLiteStore::metadata(std::string const& path)
{
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
        sqlite3_close_v2(db);
        return std::nullopt;
    }
    auto result = readMetadata(db);
    sqlite3_close_v2(db);
    return result;
}

// Adds what the model has and the file lacks, then records the model's hashes, in one transaction.
// Tables and columns the model no longer has are left in place. On failure the reason and any
// damage text are kept for open() to pass on.
bool SQLiteStore::migrate()
{
    if (isUpToDate(metadata(sqlite3_db_filename(m_db, "main")), *m_model))
        return true;
    auto wanted = m_model->entityVersionHashes();

    // Takes the write lock at once, so a competing writer is met here and not halfway through. If
    // another connection migrated while this one waited, the steps below find their tables and
    // columns present and change nothing.
    if (!execute(m_db, "BEGIN IMMEDIATE")) {
        m_migrationFailure = failureReasonOf(m_db);
        return false;
    }
    m_migrationDamage.clear();
    auto fail = [&] {
        // Asked before the rollback, whose own outcome would answer instead.
        m_migrationFailure = failureReasonOf(m_db);
        // A statement of the migration refused for no reason of locks, room or rights (a table that
        // is a view, a metadata table of other columns, an index named as a table) meets tables that
        // are not a store's; a malformed file is damaged.
        if (failedOnDamageOf(m_db) || (sqlite3_extended_errcode(m_db) & 0xff) == SQLITE_ERROR)
            m_migrationDamage = failedOnDamageOf(m_db) ? damageOf(m_db) : "its tables are not a store's: " + std::string(sqlite3_errmsg(m_db));
        // SQLite rolls back table changes too, so a failed migration leaves the tables as they
        // were before it began.
        execute(m_db, "ROLLBACK");
        return false;
    };
    if (!execute(m_db, "CREATE TABLE IF NOT EXISTS Z_METADATA (Z_KEY TEXT PRIMARY KEY, Z_VALUE TEXT)"))
        return fail();
    for (auto const& entity : m_model->entities()) {
        auto table = sqlName(entity->name());
        // The table starts with its row number only, and the loops below add the rest, so new and
        // older tables take the same path. AUTOINCREMENT keeps the numbers of deleted rows from
        // being handed out again.
        if (!execute(m_db, "CREATE TABLE IF NOT EXISTS " + table + " (Z_PK INTEGER PRIMARY KEY AUTOINCREMENT)"))
            return fail();
        std::set<std::string> columns;
        sqlite3_stmt* info = nullptr;
        if (sqlite3_prepare_v2(m_db, ("PRAGMA table_info(" + table + ")").c_str(), -1, &info, nullptr) != SQLITE_OK)
            return fail();
        while (sqlite3_step(info) == SQLITE_ROW) {
            // Column 1 of table_info holds the column's name.
            if (auto const* name = reinterpret_cast<char const*>(sqlite3_column_text(info, 1)))
                columns.insert(name);
        }
        sqlite3_finalize(info);
        // A table of the entity's name without the row number every store table has was made by
        // something else: no fetch could read it.
        if (!columns.count("Z_PK")) {
            m_migrationFailure = EIO;
            m_migrationDamage = "its table " + table + " is not a store's";
            execute(m_db, "ROLLBACK");
            return false;
        }
        // Rows already in the table read the new column as NULL, which columnValue() returns as an
        // empty value.
        for (auto const& attribute : entity->attributes()) {
            if (!columns.count(attribute.name)
                && !execute(m_db, "ALTER TABLE " + table + " ADD COLUMN " + sqlName(attribute.name) + " " + columnType(attribute.type)))
                return fail();
        }
        for (auto const& relationship : entity->relationships()) {
            if (!relationship.toMany) {
                if (!columns.count(relationship.name)
                    && !execute(m_db, "ALTER TABLE " + table + " ADD COLUMN " + sqlName(relationship.name) + " INTEGER"))
                    return fail();
                // The key column is searched in reverse when the other end's related rows are
                // loaded, and by the sub-selects of predicates. The index spares those a scan of
                // the table.
                if (!execute(m_db, "CREATE INDEX IF NOT EXISTS " + sqlName("Z_" + entity->name() + "_" + relationship.name + "_INDEX")
                            + " ON " + table + " (" + sqlName(relationship.name) + ")"))
                    return fail();
            } else if (auto join = joinTable(*entity, relationship); join && join->owner) {
                // Both ends describe the same table, and only the owner creates it. The primary
                // key finds targets from a source and rules out duplicate pairs, while the second
                // index, with the columns reversed, finds sources from a target.
                if (!execute(m_db, "CREATE TABLE IF NOT EXISTS " + sqlName(join->table)
                            + " (Z_SRC INTEGER NOT NULL, Z_DST INTEGER NOT NULL, PRIMARY KEY (Z_SRC, Z_DST)) WITHOUT ROWID")
                    || !execute(m_db, "CREATE INDEX IF NOT EXISTS " + sqlName(join->table + "_DST") + " ON " + sqlName(join->table)
                            + " (Z_DST, Z_SRC)"))
                    return fail();
            }
        }
    }
    // The hashes go in last, within the same transaction: a store carries the new hashes only if
    // all of the table changes were committed with them.
    nlohmann::json hashes = nlohmann::json::object();
    for (auto const& [entity, hash] : wanted)
        hashes[entity] = hash;
    auto* statement = this->statement("INSERT OR REPLACE INTO Z_METADATA (Z_KEY, Z_VALUE) VALUES (?, ?)");
    if (!statement)
        return fail();
    {
        StatementUse use { statement };
        auto text = hashes.dump();
        sqlite3_bind_text(statement, 1, kHashesKey, -1, SQLITE_STATIC);
        sqlite3_bind_text(statement, 2, text.c_str(), int(text.size()), SQLITE_TRANSIENT);
        if (sqlite3_step(statement) != SQLITE_DONE)
            return fail();
    }
    if (!execute(m_db, "COMMIT"))
        return fail();
    return true;
}

// Returns a prepared statement that the cache owns, so callers reset it through StatementUse and
// do not finalize it. One text has one statement, which means the same SQL cannot be stepped by
// two users at once.
sqlite3_stmt* SQLiteStore::statement(std::string const& sql)
{
    auto it = m_statements.find(sql);
    if (it != m_statements.end())
        return it->second;
    sqlite3_stmt* statement = nullptr;
    // The persistent flag tells SQLite that the statement will be kept and reused for long.
    if (sqlite3_prepare_v3(m_db, sql.c_str(), int(sql.size()), SQLITE_PREPARE_PERSISTENT, &statement, nullptr) != SQLITE_OK) {
        sqlite3_finalize(statement);
        return nullptr;
    }
    m_statements.emplace(sql, statement);
    return statement;
}

// Fixes the order that readRow() relies on: row number, attributes in model order, then the keys
// of to-one relationships. To-many relationships have no column here.
std::string SQLiteStore::selectColumns(EntityDescription const& entity, std::string const& alias) const
{
    std::string columns = alias + ".Z_PK";
    for (auto const& attribute : entity.attributes())
        columns += ", " + alias + "." + sqlName(attribute.name);
    for (auto const& relationship : entity.relationships()) {
        if (!relationship.toMany)
            columns += ", " + alias + "." + sqlName(relationship.name);
    }
    return columns;
}

// Reads what selectColumns() selected, counting columns in step with it. With two attributes and
// relationships author (to-one), tags (to-many) and shelf (to-one), the number is column 0, the
// attributes are 1 and 2, author is 3 and shelf is 4.
bool SQLiteStore::readRow(sqlite3_stmt* statement, EntityDescription const& entity, int firstColumn, Row& row) const
{
    int column = firstColumn;
    row.pk = sqlite3_column_int64(statement, column++);
    row.values.clear();
    row.values.reserve(entity.attributes().size());
    for (auto const& attribute : entity.attributes())
        row.values.push_back(columnValue(statement, column++, attribute.type));
    // One slot for each relationship, to-many ones included, so that a relationship's position in
    // the model is also its position here. In the example above shelf lands in slot 2, and slot 1
    // stays empty.
    row.toOneKeys.assign(entity.relationships().size(), std::nullopt);
    for (size_t i = 0; i < entity.relationships().size(); ++i) {
        if (entity.relationships()[i].toMany)
            continue;
        if (sqlite3_column_type(statement, column) != SQLITE_NULL)
            row.toOneKeys[i] = sqlite3_column_int64(statement, column);
        ++column;
    }
    return true;
}

// Returns the matching rows in order. An empty list means nothing matched; no result means the
// predicate or a sort key has no SQL form, or SQLite failed.
std::optional<std::vector<SQLiteStore::Row>> SQLiteStore::fetch(EntityDescription const& entity, Predicate const* predicate,
    std::vector<SortDescriptor> const& sortDescriptors, int32_t limit)
{
    // Predicates with lists make many distinct texts; keep the cache from growing without bound.
    // Only here, before any statement of this call is taken, may cached ones be dropped.
    if (m_statements.size() > 256) {
        for (auto& [text, cached] : m_statements)
            sqlite3_finalize(cached);
        m_statements.clear();
    }
    // One compiler serves both the predicate and the sort keys, so their aliases do not clash.
    // Sort keys add no parameters, which leaves the numbering of the predicate's values intact.
    Compiler compiler;
    std::string sql = "SELECT " + selectColumns(entity, "t0") + " FROM " + sqlName(entity.name()) + " t0";
    if (predicate) {
        std::string condition;
        if (!compiler.predicate(*predicate, entity, "t0", condition))
            return std::nullopt;
        sql += " WHERE " + condition;
    }
    sql += " ORDER BY ";
    for (auto const& descriptor : sortDescriptors) {
        std::vector<std::string> path;
        size_t start = 0;
        // Cuts the sort key at its dots, so "author.name" becomes the steps "author" and "name"
        // that keyPath() expects.
        while (true) {
            auto dot = descriptor.key.find('.', start);
            path.push_back(descriptor.key.substr(start, dot == std::string::npos ? std::string::npos : dot - start));
            if (dot == std::string::npos)
                break;
            start = dot + 1;
        }
        Compiler::Side side;
        if (!compiler.keyPath(path, entity, "t0", side))
            return std::nullopt;
        // Objects, and the many values behind a to-many relationship, have no order of their own
        // (in memory they read as nil); such a key leaves the order to the next one.
        if (side.isObject || side.collection)
            continue;
        sql += side.sql;
        if (descriptor.comparison == SortDescriptor::Comparison::CaseInsensitive)
            sql += " COLLATE ZNOCASE";
        else if (descriptor.comparison == SortDescriptor::Comparison::LocalizedCaseInsensitive)
            sql += " COLLATE ZLOCALIZED";
        sql += descriptor.ascending ? " ASC, " : " DESC, ";
    }
    // The row number ends the list. It settles ties the same way on each run, and gives ORDER BY a
    // term when there are no usable sort keys.
    sql += "t0.Z_PK ASC";
    // Zero or a negative limit means no limit.
    if (limit > 0)
        sql += " LIMIT " + std::to_string(limit);

    auto* statement = this->statement(sql);
    if (!statement)
        return std::nullopt;
    StatementUse use { statement };
    for (size_t i = 0; i < compiler.parameters.size(); ++i) {
        if (!bindValue(statement, int(i + 1), compiler.parameters[i]))
            return std::nullopt;
    }
    std::vector<Row> rows;
    int rc;
    while ((rc = sqlite3_step(statement)) == SQLITE_ROW) {
        Row row;
        readRow(statement, entity, 0, row);
        rows.push_back(std::move(row));
    }
    // An error partway discards the rows already read, so a short list is not mistaken for the
    // full answer.
    if (rc != SQLITE_DONE)
        return std::nullopt;
    return rows;
}

// Adds up one attribute over the rows that match. Only Integer and Real attributes are accepted; a
// date is refused even though it is stored as a number.
std::optional<double> SQLiteStore::sum(EntityDescription const& entity, Predicate const* predicate, std::string_view attributeName)
{
    auto const* attribute = entity.attribute(attributeName);
    if (!attribute || (attribute->type != AttributeType::Integer && attribute->type != AttributeType::Real))
        return std::nullopt;
    // Bounds the cache as fetch() does, and likewise before this call takes its own statement,
    // which would otherwise be finalized while in use.
    if (m_statements.size() > 256) {
        for (auto& [text, cached] : m_statements)
            sqlite3_finalize(cached);
        m_statements.clear();
    }
    Compiler compiler;
    // TOTAL gives 0.0 when no row matches, where SUM would give NULL, and it works in floating
    // point, so large integers do not fail with an overflow.
    std::string sql = "SELECT TOTAL(t0." + sqlName(attribute->name) + ") FROM " + sqlName(entity.name()) + " t0";
    if (predicate) {
        std::string condition;
        if (!compiler.predicate(*predicate, entity, "t0", condition))
            return std::nullopt;
        sql += " WHERE " + condition;
    }
    auto* statement = this->statement(sql);
    if (!statement)
        return std::nullopt;
    StatementUse use { statement };
    for (size_t i = 0; i < compiler.parameters.size(); ++i) {
        if (!bindValue(statement, int(i + 1), compiler.parameters[i]))
            return std::nullopt;
    }
    if (sqlite3_step(statement) != SQLITE_ROW)
        return std::nullopt;
    return sqlite3_column_double(statement, 0);
}

// No result covers both a row that does not exist and a statement that failed; failureReason() is
// of use only in the second case.
std::optional<SQLiteStore::Row> SQLiteStore::loadRow(EntityDescription const& entity, int64_t pk)
{
    auto* statement = this->statement("SELECT " + selectColumns(entity, "t0") + " FROM " + sqlName(entity.name()) + " t0 WHERE t0.Z_PK = ?");
    if (!statement)
        return std::nullopt;
    StatementUse use { statement };
    sqlite3_bind_int64(statement, 1, pk);
    if (sqlite3_step(statement) != SQLITE_ROW)
        return std::nullopt;
    Row row;
    readRow(statement, entity, 0, row);
    return row;
}

// Loads the rows at the far end of a to-many relationship, ordered by row number. The pk is that
// of the row that holds the relationship.
std::optional<std::vector<SQLiteStore::Row>> SQLiteStore::loadRelated(
    EntityDescription const& entity, RelationshipDescription const& relationship, int64_t pk)
{
    auto const& destination = *relationship.destinationEntity;
    std::string sql;
    // Pairs in a join table are followed from this end's column to the other's. Otherwise the
    // related rows point back through the column of the inverse relationship.
    if (auto join = joinTable(entity, relationship)) {
        sql = "SELECT " + selectColumns(destination, "t0") + " FROM " + sqlName(join->table) + " j JOIN " + sqlName(destination.name())
            + " t0 ON t0.Z_PK = j." + join->otherColumn + " WHERE j." + join->ownColumn + " = ? ORDER BY t0.Z_PK";
    } else if (relationship.inverseRelationship) {
        sql = "SELECT " + selectColumns(destination, "t0") + " FROM " + sqlName(destination.name()) + " t0 WHERE t0."
            + sqlName(relationship.inverse) + " = ? ORDER BY t0.Z_PK";
    } else {
        // What remains is a to-one relationship without an inverse: its key is in the row itself,
        // in toOneKeys, and nothing points back.
        return std::nullopt;
    }
    auto* statement = this->statement(sql);
    if (!statement)
        return std::nullopt;
    StatementUse use { statement };
    sqlite3_bind_int64(statement, 1, pk);
    std::vector<Row> rows;
    int rc;
    while ((rc = sqlite3_step(statement)) == SQLITE_ROW) {
        Row row;
        readRow(statement, destination, 0, row);
        rows.push_back(std::move(row));
    }
    if (rc != SQLITE_DONE)
        return std::nullopt;
    return rows;
}

// A missing key, a NULL value and a failed statement all give no result.
std::optional<std::string> SQLiteStore::metadataValue(std::string_view key)
{
    auto* statement = this->statement("SELECT Z_VALUE FROM Z_METADATA WHERE Z_KEY = ?");
    if (!statement)
        return std::nullopt;
    StatementUse use { statement };
    // The key is a view and may lack a terminating zero, so its length is passed along.
    sqlite3_bind_text(statement, 1, key.data(), int(key.size()), SQLITE_TRANSIENT);
    if (sqlite3_step(statement) != SQLITE_ROW)
        return std::nullopt;
    auto const* text = reinterpret_cast<char const*>(sqlite3_column_text(statement, 0));
    return text ? std::optional<std::string>(text) : std::nullopt;
}

// Adds the entry or replaces the one under the same key. Z_KEY is the primary key, which is what
// makes INSERT OR REPLACE overwrite instead of adding a second row.
bool SQLiteStore::setMetadataValue(std::string_view key, std::string_view value)
{
    if (key == kHashesKey || m_readOnly)
        return false;
    auto* statement = this->statement("INSERT OR REPLACE INTO Z_METADATA (Z_KEY, Z_VALUE) VALUES (?, ?)");
    if (!statement)
        return false;
    StatementUse use { statement };
    sqlite3_bind_text(statement, 1, key.data(), int(key.size()), SQLITE_TRANSIENT);
    sqlite3_bind_text(statement, 2, value.data(), int(value.size()), SQLITE_TRANSIENT);
    return sqlite3_step(statement) == SQLITE_DONE;
}

// Describes the latest call on the connection, so it should be asked before rollback(), which may
// replace the error.
int SQLiteStore::failureReason() const
{
    return failureReasonOf(m_db);
}

// Takes the write lock now, so a conflict with another writer shows before any row is changed.
bool SQLiteStore::begin()
{
    return execute(m_db, "BEGIN IMMEDIATE");
}

// A commit refused because the database is busy leaves the transaction open; rollback() is then
// needed to end it.
bool SQLiteStore::commit()
{
    return execute(m_db, "COMMIT");
}

// SQLite ends some failed transactions by itself, for example on a full disk. A second ROLLBACK
// would then be an error of its own, so autocommit mode is checked first.
void SQLiteStore::rollback()
{
    if (!sqlite3_get_autocommit(m_db))
        execute(m_db, "ROLLBACK");
}

// Creates a row with a number and nothing else, and returns that number; updateRow() fills in the
// rest. Objects that refer to each other can thus be given their numbers before any key is
// written.
std::optional<int64_t> SQLiteStore::insertRow(EntityDescription const& entity)
{
    auto* statement = this->statement("INSERT INTO " + sqlName(entity.name()) + " DEFAULT VALUES");
    if (!statement)
        return std::nullopt;
    StatementUse use { statement };
    if (sqlite3_step(statement) != SQLITE_DONE)
        return std::nullopt;
    return sqlite3_last_insert_rowid(m_db);
}

// Writes every attribute and to-one key of the row, changed or not. The SQL text then depends on
// the entity alone, and one cached statement serves all its updates.
bool SQLiteStore::updateRow(EntityDescription const& entity, Row const& row)
{
    std::string sql = "UPDATE " + sqlName(entity.name()) + " SET ";
    bool first = true;
    for (auto const& attribute : entity.attributes()) {
        sql += (first ? "" : ", ") + sqlName(attribute.name) + " = ?";
        first = false;
    }
    for (auto const& relationship : entity.relationships()) {
        if (relationship.toMany)
            continue;
        sql += (first ? "" : ", ") + sqlName(relationship.name) + " = ?";
        first = false;
    }
    // An entity without columns has nothing to set, and an UPDATE with an empty SET list would not
    // compile.
    if (first)
        return true;
    sql += " WHERE Z_PK = ?";
    auto* statement = this->statement(sql);
    if (!statement)
        return false;
    StatementUse use { statement };
    int index = 1;
    // The values must be in the order of the entity's attributes, one for each: a shorter list
    // would move the keys that follow into the wrong parameters.
    for (auto const& value : row.values) {
        if (!bindValue(statement, index++, value))
            return false;
    }
    for (size_t i = 0; i < entity.relationships().size(); ++i) {
        if (entity.relationships()[i].toMany)
            continue;
        // A row whose key list is shorter than the model's relationships stores NULL for the
        // missing ones.
        auto const& key = i < row.toOneKeys.size() ? row.toOneKeys[i] : std::nullopt;
        if (key)
            sqlite3_bind_int64(statement, index++, *key);
        else
            sqlite3_bind_null(statement, index++);
    }
    sqlite3_bind_int64(statement, index, row.pk);
    // Success means the statement ran. A number that matches no row changes nothing and still
    // returns true.
    return sqlite3_step(statement) == SQLITE_DONE;
}

// Removes the row and the pairs that mention it in the join tables of its own relationships. It
// takes several statements, so the caller's transaction is what makes them one change. To-one keys
// in other rows that point at it are not cleared here.
bool SQLiteStore::deleteRow(EntityDescription const& entity, int64_t pk)
{
    auto* statement = this->statement("DELETE FROM " + sqlName(entity.name()) + " WHERE Z_PK = ?");
    if (!statement)
        return false;
    {
        StatementUse use { statement };
        sqlite3_bind_int64(statement, 1, pk);
        if (sqlite3_step(statement) != SQLITE_DONE)
            return false;
    }
    for (auto const& relationship : entity.relationships()) {
        // The own column is Z_SRC or Z_DST depending on which end owns the table, so pairs are
        // removed from either side.
        auto join = joinTable(entity, relationship);
        if (!join)
            continue;
        auto* unlink = this->statement("DELETE FROM " + sqlName(join->table) + " WHERE " + join->ownColumn + " = ?");
        if (!unlink)
            return false;
        StatementUse use { unlink };
        sqlite3_bind_int64(unlink, 1, pk);
        if (sqlite3_step(unlink) != SQLITE_DONE)
            return false;
    }
    return true;
}

// Makes the targets the complete set of links of one source row. The pk is matched against Z_SRC,
// so the call has to come from the owning end of the relationship.
bool SQLiteStore::replaceJoinRows(JoinTable const& join, int64_t pk, std::vector<int64_t> const& targets)
{
    // Both statements are prepared before anything is deleted, so a failure to prepare leaves the
    // old links in place.
    auto* clear = statement("DELETE FROM " + sqlName(join.table) + " WHERE Z_SRC = ?");
    // Duplicates among the targets are skipped by the primary key: {4, 4, 7} gives two rows, not
    // an error.
    auto* insert = statement("INSERT OR IGNORE INTO " + sqlName(join.table) + " (Z_SRC, Z_DST) VALUES (?, ?)");
    if (!clear || !insert)
        return false;
    {
        StatementUse use { clear };
        sqlite3_bind_int64(clear, 1, pk);
        if (sqlite3_step(clear) != SQLITE_DONE)
            return false;
    }
    for (auto target : targets) {
        StatementUse use { insert };
        sqlite3_bind_int64(insert, 1, pk);
        sqlite3_bind_int64(insert, 2, target);
        if (sqlite3_step(insert) != SQLITE_DONE)
            return false;
    }
    return true;
}

}
