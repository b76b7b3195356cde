/*
 * remover.cpp --
 *
 *	The walk that judges and deletes a directory tree by descriptor.
 *	Both passes are one walk: each directory is opened relative to its
 *	parent's descriptor without following a link, read whole into
 *	memory once, and each of its entries examined by statx without
 *	following a link.  An entry is refused when its identity is kept,
 *	when it is a mount root or lies on another mount than the top, or
 *	when this user cannot delete it.  The judging pass notes the first
 *	refusal and goes on looking for what cannot be judged at all; the
 *	delete pass stops at the first refusal or difference.
 *
 *	Only the descriptor of the directory being read is held (besides
 *	that of the top's parent): a directory's entries are kept in memory
 *	while its subdirectories are walked, and the walk goes back up by
 *	opening ".." and checking that it is the directory it came from, so
 *	that neither the depth of the tree nor the descriptor limit stops
 *	it.
 *
 *	The delete pass works through descriptors, which follow a directory
 *	that another process moves.  So before it enters a directory, and
 *	after every place_check_interval removals, it checks that the
 *	directory it reads is still where it was below the top, and stops
 *	when not: a move out of the tree costs the new place at most that
 *	many entries.
 */

#include "remover.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <vector>

namespace remover {

const char *
verdict_name(Verdict verdict)
{
    switch (verdict) {
    case Verdict::ok: return "ok";
    case Verdict::home: return "home";
    case Verdict::items: return "items";
    case Verdict::mount: return "mount";
    case Verdict::denied: return "denied";
    case Verdict::unresolved: return "unresolved";
    }
    return "unresolved";
}

namespace {

constexpr unsigned stat_mask =
    STATX_TYPE | STATX_MODE | STATX_UID | STATX_INO | STATX_MNT_ID;

/* The access that deleting a directory's entries and reading it takes. */
constexpr int directory_access = R_OK | W_OK | X_OK;

/*
 * Descriptor --
 *
 *	An open file descriptor, closed when it goes out of scope.
 */

class Descriptor {
public:
    explicit Descriptor(int fd = -1) : fd_(fd) {}
    ~Descriptor() { reset(); }
    Descriptor(const Descriptor &) = delete;
    Descriptor &operator=(const Descriptor &) = delete;

    int get() const { return fd_; }
    bool valid() const { return fd_ >= 0; }
    int release()
    {
        int fd = fd_;
        fd_ = -1;
        return fd;
    }
    void reset(int fd = -1)
    {
        if (fd_ >= 0)
            close(fd_);
        fd_ = fd;
    }

private:
    int fd_;
};

/*
 *----------------------------------------------------------------------
 *
 * stat_entry --
 *
 *	Reads what the walk needs of the entry name in the directory dirfd
 *	(flags as statx takes them, AT_SYMLINK_NOFOLLOW always added, and no
 *	automount triggered).  Returns 0 on success, else an errno value;
 *	ENOTSUP when the kernel gives no mount id.
 *
 *----------------------------------------------------------------------
 */

int
stat_entry(int dirfd, const char *name, int flags, struct statx *st)
{
    if (statx(dirfd, name, flags | AT_SYMLINK_NOFOLLOW | AT_NO_AUTOMOUNT,
              stat_mask, st) != 0)
        return errno;
    if ((st->stx_mask & STATX_MNT_ID) == 0)
        return ENOTSUP;
    return 0;
}

Identity
identity_of(const struct statx &st)
{
    return Identity{makedev(st.stx_dev_major, st.stx_dev_minor), st.stx_ino};
}

bool
has_attribute(const struct statx &st, std::uint64_t attribute)
{
    return (st.stx_attributes_mask & attribute) != 0 &&
           (st.stx_attributes & attribute) != 0;
}

bool
is_directory(const struct statx &st)
{
    return S_ISDIR(st.stx_mode);
}

/* Same file and same mount: what a name examined and then opened must be. */
bool
same_file(const struct statx &a, const struct statx &b)
{
    return identity_of(a) == identity_of(b) && a.stx_mnt_id == b.stx_mnt_id &&
           (a.stx_mode & S_IFMT) == (b.stx_mode & S_IFMT);
}

/* An errno value with the words of the C library. */
std::string
reason_of(const char *what, int error)
{
    return std::string(what) + ": " + strerror(error);
}

/* A directory, as the entries in it are judged against it. */
struct Directory {
    std::uint64_t mnt_id;
    mode_t mode;
    uid_t uid;
};

Directory
directory_of(const struct statx &st)
{
    return Directory{st.stx_mnt_id, mode_t(st.stx_mode), uid_t(st.stx_uid)};
}

/*
 * The most entries that the delete pass removes between two checks that
 * the directory it reads is still in the tree, and so the most that a
 * move out of the tree costs the new place.  A check takes a step per
 * level up to the top: once per this many removals it costs next to
 * nothing.
 */
constexpr std::size_t place_check_interval = 1000;

/* An entry's own verdict, and when it is refused, why. */
struct Finding {
    Verdict verdict = Verdict::ok;
    std::string reason;
};

/*
 * Walk --
 *
 *	One pass over one tree.  The stack holds a frame per directory from
 *	the top down to the one being read, each with its entries in memory;
 *	fd_ is the descriptor of the last.  Every method that can stop the
 *	walk returns true when the walk goes on (or, for run, when the pass
 *	succeeded) and false when it stops, the reason recorded.
 */

class Walk {
public:
    Walk(Pass pass, const Kept &kept, const Hook &hook)
        : pass_(pass), kept_(kept), hook_(hook), euid_(geteuid()) {}

    bool run(const std::string &path, const std::string &doomed,
             const Identity *expected);

    Verdict verdict() const { return verdict_; }
    const std::string &detail() const { return detail_; }
    const std::string &entry() const { return entry_; }
    bool identity_known() const { return identity_known_; }
    const Identity &identity() const { return identity_; }
    std::size_t removed() const { return removed_; }

private:
    struct Frame {
        Directory dir;
        struct statx st;            /* as examined in its parent */
        std::vector<char> records;  /* the directory's getdents records */
        std::vector<std::uint32_t> order; /* offsets of its entries' records,
                                     * as they are walked */
        std::size_t next = 0;       /* index in order of the next entry */
        std::size_t record = 0;     /* offset of this directory's record
                                     * in its parent's records */
        std::size_t path_length = 0; /* of its relative path in path_ */
    };

    bool refuse(const Finding &finding, const std::string &entry);
    bool unresolved(const std::string &entry, const std::string &reason)
    {
        return refuse(Finding{Verdict::unresolved, reason}, entry);
    }
    Finding check(int dirfd, const Directory &dir, const char *name,
                  const struct statx &st) const;
    Finding check_parent() const;
    bool open_top(const std::string &doomed);
    bool matches_path(const std::string &path);
    bool read_records(int fd, std::vector<char> *records, int *error);
    bool is_unchanged(int dirfd, const char *name, int flags,
                      const struct statx &examined, const std::string &entry,
                      const char *change);
    bool remove_unchanged(int dirfd, const char *name,
                          const struct statx &examined, const std::string &entry);
    bool open_parent(int fd, const struct statx &parent,
                     const std::string &path, std::size_t length, Descriptor *up);
    bool is_in_place();
    /* Before a removal: the place checked again once it is due. */
    bool checked_when_due()
    {
        return removed_since_check_ < place_check_interval || is_in_place();
    }
    void count_removal()
    {
        removed_++;
        removed_since_check_++;
    }
    bool enter(int dirfd, const char *name, const struct statx &st,
               const std::string &entry, std::size_t record);
    bool leave();
    bool walk_tree();
    std::string entry_path(const char *name) const;

    Pass pass_;
    const Kept &kept_;
    const Hook &hook_;
    uid_t euid_;
    Descriptor parent_;             /* the top's parent, opened O_PATH */
    std::string name_;              /* the top's name in it */
    struct statx parent_st_;
    struct statx top_st_;           /* the top as examined in its parent */
    std::vector<Frame> stack_;
    Descriptor fd_;
    std::string path_;              /* relative path of the directory read */
    std::vector<char> buffer_;      /* for getdents */
    Verdict verdict_ = Verdict::ok;
    std::string detail_;
    std::string entry_;             /* the entry refused, relative path */
    bool identity_known_ = false;
    Identity identity_;
    std::size_t removed_ = 0;       /* entries removed */
    std::size_t removed_since_check_ = 0; /* since the place was last
                                     * checked */
};

/*
 *----------------------------------------------------------------------
 *
 * Walk::refuse --
 *
 *	Records the refusal of entry, a path relative to the top ("" for
 *	the top).  The judging pass keeps the first refusal met but lets
 *	what cannot be judged at all override it, and stops only then; the
 *	delete pass stops at any.  Returns true when the walk goes on.
 *
 *----------------------------------------------------------------------
 */

bool
Walk::refuse(const Finding &finding, const std::string &entry)
{
    Verdict verdict = finding.verdict;
    if (verdict_ == Verdict::ok || verdict == Verdict::unresolved) {
        verdict_ = verdict;
        entry_ = entry;
        if (pass_ == Pass::remove)
            detail_ = finding.reason;
        else if (verdict == Verdict::unresolved)
            detail_ = entry.empty() ? finding.reason
                                    : "\"" + entry + "\" " + finding.reason;
        else if (verdict == Verdict::denied)
            detail_ = entry;
        else
            detail_.clear();
    }
    return pass_ == Pass::judge && verdict != Verdict::unresolved;
}

std::string
Walk::entry_path(const char *name) const
{
    if (path_.empty())
        return name;
    return path_ + "/" + name;
}

/*
 *----------------------------------------------------------------------
 *
 * Walk::check --
 *
 *	Judges the entry name of the directory dirfd, described by dir, whose
 *	statx is st: refused when its identity is kept, when it is a mount
 *	root or on another mount than its directory, or when this user
 *	cannot delete it (immutable or append-only, in a sticky directory
 *	and owned by another, or a directory that cannot be read, written
 *	and searched).  Returns the entry's verdict and, when it is refused,
 *	the reason.
 *
 *----------------------------------------------------------------------
 */

Finding
Walk::check(int dirfd, const Directory &dir, const char *name,
            const struct statx &st) const
{
    Kept::const_iterator kept = kept_.find(identity_of(st));
    if (kept != kept_.end())
        return Finding{kept->second, "is kept"};
    if (has_attribute(st, STATX_ATTR_MOUNT_ROOT) || st.stx_mnt_id != dir.mnt_id)
        return Finding{Verdict::mount, "is a mount point"};
    if (has_attribute(st, STATX_ATTR_IMMUTABLE) ||
        has_attribute(st, STATX_ATTR_APPEND))
        return Finding{Verdict::denied, "is immutable or append-only"};
    if ((dir.mode & S_ISVTX) != 0 && euid_ != 0 && st.stx_uid != euid_ &&
        dir.uid != euid_)
        return Finding{Verdict::denied,
                       "belongs to another user in a sticky directory"};
    if (is_directory(st) &&
        faccessat(dirfd, name, directory_access,
                  AT_EACCESS | AT_SYMLINK_NOFOLLOW) != 0) {
        int error = errno;
        if (error == EACCES || error == EPERM || error == EROFS)
            return Finding{Verdict::denied,
                           "is a directory that cannot be read, written and searched"};
        return Finding{Verdict::unresolved, reason_of("cannot check access", error)};
    }
    return Finding();
}

/*
 *----------------------------------------------------------------------
 *
 * Walk::check_parent --
 *
 *	Judges what the top's removal takes of its parent: write and search
 *	permission, and neither the immutable nor the append-only attribute.
 *	Returns the verdict (ok or denied, unresolved when the permission
 *	cannot be checked) and, when it is refused, the reason.
 *
 *----------------------------------------------------------------------
 */

Finding
Walk::check_parent() const
{
    if (faccessat(parent_.get(), "", W_OK | X_OK, AT_EACCESS | AT_EMPTY_PATH) != 0) {
        int error = errno;
        if (error != EACCES && error != EPERM && error != EROFS)
            return Finding{Verdict::unresolved,
                           reason_of("cannot check access to the parent", error)};
        return Finding{Verdict::denied, "its directory cannot be written and searched"};
    }
    if (has_attribute(parent_st_, STATX_ATTR_IMMUTABLE) ||
        has_attribute(parent_st_, STATX_ATTR_APPEND))
        return Finding{Verdict::denied, "its directory is immutable or append-only"};
    return Finding();
}

/*
 * Which directories the walk enters, by their own verdict.  One that is
 * ok is entered, and so is one refused as kept (home or items): the
 * judging pass walks it still, so that what cannot be judged below it is
 * found, which outweighs the refusal.  A mount is not entered, since
 * what lies below it is on another file system and no part of the tree;
 * nor is a denied directory, whose entries may not be readable, so that
 * "cannot be read" below it does not hide that this user cannot delete
 * it.  The delete pass stops at any refusal, so this concerns only the
 * judging pass.
 */
bool
may_enter(Verdict found)
{
    return found == Verdict::ok || found == Verdict::home || found == Verdict::items;
}

/*
 *----------------------------------------------------------------------
 *
 * Walk::read_records --
 *
 *	Reads the whole open directory fd into records, as the kernel's
 *	getdents records, which the walk then takes its names from: copying
 *	the names out would cost more than reading them.  Returns true on
 *	success, else false with the errno value in *error.
 *
 *----------------------------------------------------------------------
 */

bool
Walk::read_records(int fd, std::vector<char> *records, int *error)
{
    /* Few large reads: a hashed directory costs per call as well. */
    if (buffer_.empty())
        buffer_.resize(256 * 1024);
    for (;;) {
        ssize_t length = getdents64(fd, buffer_.data(), buffer_.size());
        if (length < 0) {
            if (errno == EINTR)
                continue;
            *error = errno;
            return false;
        }
        if (length == 0)
            return true;
        records->insert(records->end(), buffer_.data(), buffer_.data() + length);
    }
}

const struct dirent64 *
record_at(const std::vector<char> &records, std::size_t offset)
{
    return reinterpret_cast<const struct dirent64 *>(records.data() + offset);
}

/*
 * Above this many entries a directory is walked in the order of its
 * inode numbers, as rm's fts does on ext4: the hashed order of getdents
 * scatters the inode table blocks that the unlinks write.
 */
constexpr std::size_t inode_order_threshold = 10000;

/*
 *----------------------------------------------------------------------
 *
 * order_entries --
 *
 *	Fills order with the offsets of the records of every entry of a
 *	directory but "." and "..", in the order in which the walk takes
 *	them.
 *
 *----------------------------------------------------------------------
 */

void
order_entries(const std::vector<char> &records, std::vector<std::uint32_t> *order)
{
    for (std::size_t offset = 0; offset < records.size();) {
        const struct dirent64 *d = record_at(records, offset);
        const char *name = d->d_name;
        if (!(name[0] == '.' &&
              (name[1] == '\0' || (name[1] == '.' && name[2] == '\0'))))
            order->push_back(std::uint32_t(offset));
        offset += d->d_reclen;
    }
    if (order->size() > inode_order_threshold)
        std::sort(order->begin(), order->end(),
                  [&records](std::uint32_t a, std::uint32_t b) {
                      return record_at(records, a)->d_ino < record_at(records, b)->d_ino;
                  });
}

/*
 *----------------------------------------------------------------------
 *
 * Walk::is_unchanged --
 *
 *	Examines the entry name of dirfd again (flags as stat_entry takes
 *	them; with AT_EMPTY_PATH and "", dirfd itself) and compares it with
 *	what was examined before.  Returns true when it is the same file;
 *	else false, with change as the reason when it is another.
 *
 *----------------------------------------------------------------------
 */

bool
Walk::is_unchanged(int dirfd, const char *name, int flags,
                   const struct statx &examined, const std::string &entry,
                   const char *change)
{
    struct statx now;
    int error = stat_entry(dirfd, name, flags, &now);
    if (error != 0)
        return unresolved(entry, reason_of("cannot read", error));
    if (!same_file(now, examined))
        return unresolved(entry, change);
    return true;
}

/*
 *----------------------------------------------------------------------
 *
 * Walk::remove_unchanged --
 *
 *	Removes the entry name of dirfd, examined before as examined, once
 *	its name is seen to name it still: what was judged is what goes.
 *	Returns true when the walk goes on.
 *
 *----------------------------------------------------------------------
 */

bool
Walk::remove_unchanged(int dirfd, const char *name, const struct statx &examined,
                       const std::string &entry)
{
    if (!is_unchanged(dirfd, name, 0, examined, entry, "was replaced") ||
        !checked_when_due())
        return false;
    if (unlinkat(dirfd, name, is_directory(examined) ? AT_REMOVEDIR : 0) != 0)
        return unresolved(entry, reason_of("cannot remove", errno));
    count_removal();
    return true;
}

/*
 *----------------------------------------------------------------------
 *
 * Walk::open_parent --
 *
 *	Opens ".." of the directory fd, whose path relative to the top is
 *	the first length bytes of path, into *up, and checks that it is
 *	parent: that the directory has not been moved out of it.  Returns
 *	true when the walk goes on.
 *
 *----------------------------------------------------------------------
 */

bool
Walk::open_parent(int fd, const struct statx &parent, const std::string &path,
                  std::size_t length, Descriptor *up)
{
    int opened = openat(fd, "..", O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (opened < 0)
        return unresolved(path.substr(0, length),
                          reason_of("cannot open its parent", errno));
    up->reset(opened);
    struct statx st;
    int error = stat_entry(opened, "", AT_EMPTY_PATH, &st);
    if (error != 0)
        return unresolved(path.substr(0, length),
                          reason_of("cannot read its parent", error));
    if (!same_file(st, parent))
        return unresolved(path.substr(0, length), "was moved out of its directory");
    return true;
}

/*
 *----------------------------------------------------------------------
 *
 * Walk::is_in_place --
 *
 *	Checks that the directory being read is still where the walk found
 *	it below the top: going up through ".." from it, each directory is
 *	the one above it on the stack, and the top is still at its name in
 *	its parent.  Holds two descriptors at most on the way up.  Returns
 *	true when the walk goes on.
 *
 *----------------------------------------------------------------------
 */

bool
Walk::is_in_place()
{
    removed_since_check_ = 0;
    Descriptor up;
    int fd = fd_.get();
    for (std::size_t level = stack_.size(); level > 1; level--) {
        Descriptor next;
        if (!open_parent(fd, stack_[level - 2].st, path_,
                         stack_[level - 1].path_length, &next))
            return false;
        up.reset(next.release());
        fd = up.get();
    }
    return is_unchanged(parent_.get(), name_.c_str(), 0, top_st_, "",
                        "is no longer where it was");
}

/*
 *----------------------------------------------------------------------
 *
 * Walk::enter --
 *
 *	Opens the directory name of dirfd, examined as st, without following
 *	a link, checks that what was opened is what was examined, reads its
 *	names and makes it the directory being read.  The delete pass first
 *	checks that the directory it is in is still in place.  Returns true
 *	when the walk goes on.
 *
 *----------------------------------------------------------------------
 */

bool
Walk::enter(int dirfd, const char *name, const struct statx &st,
            const std::string &entry, std::size_t record)
{
    if (hook_)
        hook_(pass_, Step::descend, entry);
    if (pass_ == Pass::remove && !is_in_place())
        return false;
    Descriptor child(openat(dirfd, name,
                            O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!child.valid())
        return unresolved(entry, reason_of("cannot open", errno));
    if (!is_unchanged(child.get(), "", AT_EMPTY_PATH, st, entry,
                      "changed while it was examined"))
        return false;
    Frame frame;
    int error;
    if (!read_records(child.get(), &frame.records, &error))
        return unresolved(entry, reason_of("cannot read", error));
    if (frame.records.size() > UINT32_MAX)
        return unresolved(entry, "has too many entries");
    order_entries(frame.records, &frame.order);
    frame.dir = directory_of(st);
    frame.st = st;
    frame.record = record;
    frame.path_length = entry.size();
    stack_.push_back(std::move(frame));
    path_ = entry;
    fd_.reset(child.release());
    return true;
}

/*
 *----------------------------------------------------------------------
 *
 * Walk::leave --
 *
 *	Goes back from the directory just read, all of whose entries are
 *	done, to its parent: through "..", which must be the parent met on
 *	the way down.  The delete pass then removes the directory, once its
 *	name is seen to name it still.  Returns true when the walk goes on.
 *
 *----------------------------------------------------------------------
 */

bool
Walk::leave()
{
    Frame done = std::move(stack_.back());
    stack_.pop_back();
    const Frame &parent = stack_.back();
    std::string entry = path_;
    path_.resize(parent.path_length);

    Descriptor up;
    if (!open_parent(fd_.get(), parent.st, entry, entry.size(), &up))
        return false;
    fd_.reset(up.release());
    if (pass_ == Pass::judge)
        return true;
    const char *name = record_at(parent.records, done.record)->d_name;
    return remove_unchanged(fd_.get(), name, done.st, entry);
}

/*
 *----------------------------------------------------------------------
 *
 * Walk::walk_tree --
 *
 *	Walks the tree from the directory on top of the stack: judges every
 *	entry, enters every directory that may_enter allows, and in the
 *	delete pass unlinks every other entry.  Ends with the top on the
 *	stack again.  Returns true when the walk went through.
 *
 *----------------------------------------------------------------------
 */

bool
Walk::walk_tree()
{
    for (;;) {
        Frame &frame = stack_.back();
        if (frame.next == frame.order.size()) {
            if (stack_.size() == 1)
                return true;
            if (!leave())
                return false;
            continue;
        }
        std::size_t record = frame.order[frame.next++];
        const char *name = record_at(frame.records, record)->d_name;

        if (hook_)
            hook_(pass_, Step::entry, entry_path(name));
        struct statx st;
        int error = stat_entry(fd_.get(), name, 0, &st);
        if (error != 0)
            return unresolved(entry_path(name), reason_of("cannot read", error));
        /* The entry's path is built only when it is refused: most are not. */
        Finding finding = check(fd_.get(), frame.dir, name, st);
        if (finding.verdict != Verdict::ok && !refuse(finding, entry_path(name)))
            return false;
        if (is_directory(st)) {
            /* frame is not used past here: entering grows the stack. */
            if (may_enter(finding.verdict) &&
                !enter(fd_.get(), name, st, entry_path(name), record))
                return false;
            continue;
        }
        if (pass_ == Pass::judge)
            continue;
        if (!checked_when_due())
            return false;
        if (unlinkat(fd_.get(), name, 0) != 0)
            return unresolved(entry_path(name), reason_of("cannot remove", errno));
        count_removal();
    }
}

/* The path as the kernel is to open it: trailing "/" and "/." removed. */
std::string
opened_path(std::string path)
{
    for (;;) {
        std::size_t length = path.size();
        if (length > 1 && path[length - 1] == '/')
            path.pop_back();
        else if (length > 2 && path.compare(length - 2, 2, "/.") == 0)
            path.resize(length - 2);
        else
            return path;
    }
}

/*
 *----------------------------------------------------------------------
 *
 * Walk::open_top --
 *
 *	Opens the parent of doomed, an absolute path, once, and examines its
 *	last name there without following it: the top.  Returns true when
 *	the walk goes on, the top's identity then known.
 *
 *----------------------------------------------------------------------
 */

bool
Walk::open_top(const std::string &doomed)
{
    if (doomed.empty() || doomed[0] != '/')
        return unresolved("", "the path to delete is not absolute");
    std::size_t slash = doomed.rfind('/');
    std::string parent_path = slash == 0 ? "/" : doomed.substr(0, slash);
    name_ = doomed.substr(slash + 1);
    if (name_.empty() || name_ == "." || name_ == "..")
        return unresolved("", "the path to delete has no last name");
    int opened = open(parent_path.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (opened < 0)
        return unresolved("", reason_of("cannot open the parent directory", errno));
    parent_.reset(opened);
    int error = stat_entry(opened, "", AT_EMPTY_PATH, &parent_st_);
    if (error == 0)
        error = stat_entry(opened, name_.c_str(), 0, &top_st_);
    if (error != 0)
        return unresolved("", reason_of("cannot read", error));
    identity_ = identity_of(top_st_);
    identity_known_ = true;
    return true;
}

/*
 *----------------------------------------------------------------------
 *
 * Walk::matches_path --
 *
 *	Checks that path, the path as the user gave it, opened as the kernel
 *	resolves it without following a last link, is the top.  Returns
 *	true when the walk goes on.
 *
 *----------------------------------------------------------------------
 */

bool
Walk::matches_path(const std::string &path)
{
    std::string opened = opened_path(path);
    Descriptor pathfd(open(opened.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC));
    if (!pathfd.valid())
        return unresolved("", reason_of("cannot open the path", errno));
    struct statx path_st;
    int error = stat_entry(pathfd.get(), "", AT_EMPTY_PATH, &path_st);
    if (error != 0)
        return unresolved("", reason_of("cannot read the path", error));
    if (identity_of(path_st) != identity_)
        return unresolved("", "the path leads elsewhere than the path to delete");
    return true;
}

/*
 *----------------------------------------------------------------------
 *
 * Walk::run --
 *
 *	Judges, and in the delete pass deletes, the tree at doomed: opens
 *	the top, checks that path names it and that it is the file expected
 *	(when given), judges the top in its parent, and walks a directory's
 *	tree.  Returns true when the pass ended without a refusal, and the
 *	delete pass with the tree gone.
 *
 *----------------------------------------------------------------------
 */

bool
Walk::run(const std::string &path, const std::string &doomed,
          const Identity *expected)
{
    if (!open_top(doomed) || !matches_path(path))
        return false;
    if (expected != nullptr && *expected != identity_)
        return unresolved("", "is no longer what was judged");

    Finding top = check(parent_.get(), directory_of(parent_st_), name_.c_str(),
                        top_st_);
    if (top.verdict != Verdict::ok && !refuse(top, ""))
        return false;
    Finding parent = check_parent();
    if (parent.verdict != Verdict::ok && !refuse(parent, ""))
        return false;

    if (is_directory(top_st_) && may_enter(top.verdict)) {
        /* Below, entries are compared with the top's mount, as its frame holds it. */
        if (!enter(parent_.get(), name_.c_str(), top_st_, "", 0) || !walk_tree())
            return false;
        fd_.reset();
    }
    if (verdict_ != Verdict::ok)
        return false;
    return pass_ == Pass::judge ||
           remove_unchanged(parent_.get(), name_.c_str(), top_st_, "");
}

} // namespace

Judgement
judge(const std::string &path, const std::string &doomed, const Kept &kept,
      const Hook &hook)
{
    Walk walk(Pass::judge, kept, hook);
    walk.run(path, doomed, nullptr);
    Judgement judgement;
    judgement.verdict = walk.verdict();
    judgement.detail = walk.detail();
    judgement.identity_known = walk.identity_known();
    judgement.identity = walk.identity();
    return judgement;
}

bool
remove(const std::string &path, const std::string &doomed, const Kept &kept,
       const Identity &identity, std::string *error, std::size_t *removed,
       const Hook &hook)
{
    Walk walk(Pass::remove, kept, hook);
    bool gone = walk.run(path, doomed, &identity);
    if (removed != nullptr)
        *removed = walk.removed();
    if (gone)
        return true;
    std::string where = doomed;
    if (!walk.entry().empty())
        where += "/" + walk.entry();
    *error = "cannot delete \"" + where + "\": " + walk.detail();
    return false;
}

} // namespace remover
