#pragma once

#include "AsanaInfo.h"
#include "OwnAsanaFiles.h"

#include <EditItem.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

class Asana;
class Program;

// New own asanas and a new program of the current user, stored as one: all of them, or none.
//
// Everything is made in the stores and the asanas' files are put in place, then commit() saves the
// asana store and the program store. They are two files, so before the first save a journal in the
// user's folder names what the unit adds, and it goes after the last save: a program store that
// refuses (a full disk) takes the stored asanas back at once, and a run that ended between the two
// saves leaves the journal, from which recover() takes them back at the next start. While it saves,
// the unit holds some room on the disk, which it gives back should a save fail, so that taking the
// asanas back never fails for want of room; without that room it stores nothing. A unit destroyed
// without commit() leaves nothing behind. Main thread only.
class ImportUnit {
public:
    ImportUnit();
    ~ImportUnit();
    ImportUnit(ImportUnit const&) = delete;
    ImportUnit& operator=(ImportUnit const&) = delete;

    // Null, with the unit unusable (commit() then fails), when the asana cannot be made or its files
    // cannot be written; a refused identifier only drops that asana.
    std::shared_ptr<Asana> addOwnAsana(AsanaInfo const& info);
    std::shared_ptr<Program> addProgram(std::string const& name, std::vector<EditItem> const& items, std::string const& uuid,
        bool facebookRewarded);
    bool isEmpty() const { return m_asanas.empty() && !m_program; }
    // Whether something could not be made; commit() then stores nothing.
    bool hasFailed() const { return m_failed; }
    bool hasProgram() const { return m_program != nullptr; }

    // False, with nothing of the unit stored, when a store refuses or a file could not be written.
    // The added program is posted once it is stored.
    bool commit();
    void rollback();

    // Takes back what a unit of the current user stored before the run that made it ended, if any.
    static void recover();
    static std::string journalPath();

private:
    bool takeBackStoredAsanas();

    std::vector<std::string> m_asanas;
    std::shared_ptr<Program> m_program;
    OwnAsanaFiles m_files;
    bool m_failed { false };
    bool m_open { true };
};
