#pragma once

#include <foundation/Value.h>

#include <optional>
#include <set>
#include <string>
#include <vector>

class HXDataBaseManager;

// One change of own asanas' media files, stored whole or not at all, also when the application is
// stopped in the middle of it.
//
// The new files are only named at first (write, move); nothing on the disk changes yet.
// putInPlace() writes the change's journal into the user's folder before the first file moves: a
// token of the change, each place it fills and whether a file was there, the asanas and the program
// it creates, and the highest row number of the own-asana store (any asana the change creates gets
// a higher one). Then the new files are made in a hidden folder of the own-asana folder that
// belongs to the journal, each file they replace gets a second name in that folder (so a place is
// never empty), and each new file is renamed over its place. The saves that follow carry the token
// into their stores in the same transaction as their records (markNextSave). keep() then lets the
// replaced files go and removes the journal; undo() puts them back (also what the destructor does
// when keep() was not called).
//
// A stopped run leaves the journal, and finishStoppedChanges() at the next start settles it: when
// the store of its last save holds its token, the change is finished (files not yet in place are
// put there); otherwise it is taken back (replaced files put back, new ones removed, and asanas it
// created that its first store holds are deleted, but only asanas with a row number above the
// journal's mark, so a journal can never delete an asana that was there before it). Nothing hidden
// is left either way. Main thread only.
class OwnAsanaFiles {
public:
    // The journal of changes made through the asana manager (the own-asana form, a replacement
    // from a shared file) and that of an import unit.
    enum class Journal { Change, Import };
    // The metadata key of a store under which a save keeps the token of its change.
    static constexpr char StoreChangeKey[] = "OwnAsanaChange";

    explicit OwnAsanaFiles(Journal journal = Journal::Change);
    ~OwnAsanaFiles();
    OwnAsanaFiles(OwnAsanaFiles const&) = delete;
    OwnAsanaFiles& operator=(OwnAsanaFiles const&) = delete;

    // The new file of that place, written or moved from `from` when the change is put in place
    // (`from` is left as it is until then). False (logged) for a place that is not a file of the
    // current user's own-asana folder, or once the change is put in place; a place named again
    // takes the later file.
    bool write(std::string const& path, Foundation::Data bytes);
    bool move(std::string const& path, std::string const& from);
    // What the change creates, so that a stopped run can take it back.
    void createsAsana(std::string const& identifier);
    void createsProgram(std::string const& uuid);

    // Journals the change and puts every new file in place; false (logged) when the journal or a
    // file cannot be written, and then nothing is changed. Also false, changing nothing, while the
    // journal of an earlier change is still there (it is settled at the next start).
    bool putInPlace();
    // The store's next save carries this change's token (nothing when the change needed no journal).
    void markNextSave(HXDataBaseManager& store) const;
    void keep();
    void undo();
    // Leaves the journal and the files where they are, for the next start to settle: for a caller
    // that could not take back what its stores already hold.
    void leaveForNextStart();

    static std::string journalPath(Journal journal);
    // Settles every journal that a stopped run left for the current user (see above), then removes
    // what stopped writes left in the user's and the own-asana folders.
    static void finishStoppedChanges();

private:
    struct File {
        std::string name;
        std::optional<Foundation::Data> bytes;
        std::string from;
        bool replaces { false };
    };
    File* prepare(std::string const& path);
    void settle(bool finished);

    Journal m_journal;
    std::vector<File> m_files;
    std::set<std::string> m_createdAsanas;
    std::optional<std::string> m_createdProgram;
    std::string m_token;
    bool m_journaled { false };
    bool m_begun { false };
    bool m_settled { true };
};
