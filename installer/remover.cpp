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
 */

#include "remover.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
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

/*
 * Walk --
 *
 *	One pass over one tree.  The stack holds a frame per directory from
 *	the top down to the one being read, each with its entries in memory;
 *	fd_ is the descriptor of the last.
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

private:
    /* What an entry's refusal is checked against: its directory. */
    struct Directory {
        std::uint64_t mnt_id;
        mode_t mode;
        uid_t uid;
    };

    struct Frame {
        Directory dir;
        struct statx st;
        std::vector<char> records;  /* the directory's getdents records */
        std::vector<std::uint32_t> order; /* offsets of its entries' records,
                                     * as they are walked */
        std::size_t next = 0;       /* index in order of the next entry */
        std::size_t record = 0;     /* offset of this directory's record
                                     * in its parent's records */
        std::size_t path_length = 0; /* of its relative path in path_ */
    };

    bool refuse(Verdict verdict, const std::string &entry,
                const std::string &reason);
    bool unresolved(const std::string &entry, const std::string &reason)
    {
        return refuse(Verdict::unresolved, entry, reason);
    }
    bool check(int dirfd, const Directory &dir, const char *name,
               const struct statx &st, bool top, Verdict *found);
    bool read_records(int fd, std::vector<char> *records, int *error);
    bool enter(int dirfd, const char *name, const struct statx &st,
               const std::string &entry, std::size_t record);
    bool leave();
    bool walk_tree();
    bool remove_top(int parentfd, const char *name, const struct statx &st);
    std::string entry_path(const char *name) const;

    Pass pass_;
    const Kept &kept_;
    const Hook &hook_;
    uid_t euid_;
    std::vector<Frame> stack_;
    Descriptor fd_;
    std::string path_;              /* relative path of the directory read */
    std::vector<char> buffer_;      /* for getdents */
    Verdict verdict_ = Verdict::ok;
    std::string detail_;
    std::string entry_;             /* the entry refused, relative path */
    bool identity_known_ = false;
    Identity identity_;
};

/*
 *----------------------------------------------------------------------
 *
 * Walk::refuse --
 *
 *	Records a refusal of entry, a path relative to the top.  The judging
 *	pass keeps the first refusal met but lets what cannot be judged at
 *	all override it, and stops only then; the delete pass stops at any.
 *	Returns true when the walk must stop.
 *
 *----------------------------------------------------------------------
 */

bool
Walk::refuse(Verdict verdict, const std::string &entry,
             const std::string &reason)
{
    bool stop = pass_ == Pass::remove || verdict == Verdict::unresolved;
    if (verdict_ == Verdict::ok || verdict == Verdict::unresolved) {
        verdict_ = verdict;
        entry_ = entry;
        if (pass_ == Pass::remove)
            detail_ = reason;
        else if (verdict == Verdict::unresolved)
            detail_ = entry.empty() ? reason : "\"" + entry + "\" " + reason;
        else if (verdict == Verdict::denied)
            detail_ = entry;
        else
            detail_.clear();
    }
    return stop;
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
 *	statx is st (the top itself when top is set): refused when its
 *	identity is kept, when it is a mount root or on another mount than
 *	its directory, or when this user cannot delete it (immutable or
 *	append-only, in a sticky directory and owned by another, or a
 *	directory that cannot be read, written and searched).  Sets *found
 *	to the entry's own verdict.  Returns true when the walk must stop.
 *
 *----------------------------------------------------------------------
 */

bool
Walk::check(int dirfd, const Directory &dir, const char *name,
            const struct statx &st, bool top, Verdict *found)
{
    /* Named only when refused: most entries are not. */
    auto entry = [&]() { return top ? std::string() : entry_path(name); };
    Kept::const_iterator kept = kept_.find(identity_of(st));
    if (kept != kept_.end())
        return refuse(*found = kept->second, entry(), "is kept");
    *found = Verdict::mount;
    if (has_attribute(st, STATX_ATTR_MOUNT_ROOT) || st.stx_mnt_id != dir.mnt_id)
        return refuse(Verdict::mount, entry(), "is a mount point");
    *found = Verdict::denied;
    if (has_attribute(st, STATX_ATTR_IMMUTABLE) ||
        has_attribute(st, STATX_ATTR_APPEND))
        return refuse(Verdict::denied, entry(), "is immutable or append-only");
    if ((dir.mode & S_ISVTX) != 0 && euid_ != 0 && st.stx_uid != euid_ &&
        dir.uid != euid_)
        return refuse(Verdict::denied, entry(),
                      "belongs to another user in a sticky directory");
    if (is_directory(st) &&
        faccessat(dirfd, name, directory_access,
                  AT_EACCESS | AT_SYMLINK_NOFOLLOW) != 0) {
        int error = errno;
        if (error == EACCES || error == EPERM || error == EROFS)
            return refuse(Verdict::denied, entry(),
                          "is a directory that cannot be read, written and searched");
        *found = Verdict::unresolved;
        return unresolved(entry(), reason_of("cannot check access", error));
    }
    *found = Verdict::ok;
    return false;
}

/* A directory is entered unless it is a mount or cannot be read. */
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
 * Walk::enter --
 *
 *	Opens the directory name of dirfd, examined as st, without following
 *	a link, checks that what was opened is what was examined, reads its
 *	names and makes it the directory being read.  Returns true when the
 *	walk must stop.
 *
 *----------------------------------------------------------------------
 */

bool
Walk::enter(int dirfd, const char *name, const struct statx &st,
            const std::string &entry, std::size_t record)
{
    if (hook_)
        hook_(pass_, Step::descend, entry);
    Descriptor child(openat(dirfd, name,
                            O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!child.valid())
        return unresolved(entry, reason_of("cannot open", errno));
    Frame frame;
    int error = stat_entry(child.get(), "", AT_EMPTY_PATH, &frame.st);
    if (error != 0)
        return unresolved(entry, reason_of("cannot read", error));
    if (!same_file(frame.st, st))
        return unresolved(entry, "changed while it was examined");
    if (!read_records(child.get(), &frame.records, &error))
        return unresolved(entry, reason_of("cannot read", error));
    if (frame.records.size() > UINT32_MAX)
        return unresolved(entry, "has too many entries");
    order_entries(frame.records, &frame.order);
    frame.dir = Directory{st.stx_mnt_id, mode_t(st.stx_mode), uid_t(st.stx_uid)};
    frame.record = record;
    frame.path_length = entry.size();
    stack_.push_back(std::move(frame));
    path_ = entry;
    fd_.reset(child.release());
    return false;
}

/*
 *----------------------------------------------------------------------
 *
 * Walk::leave --
 *
 *	Goes back from the directory just read, all of whose entries are
 *	done, to its parent: through "..", which must be the parent met on
 *	the way down.  The delete pass then removes the directory, once its
 *	name is seen to name it still.  Returns true when the walk must stop.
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

    Descriptor up(openat(fd_.get(), "..",
                         O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!up.valid())
        return unresolved(entry, reason_of("cannot open its parent", errno));
    struct statx st;
    int error = stat_entry(up.get(), "", AT_EMPTY_PATH, &st);
    if (error != 0)
        return unresolved(entry, reason_of("cannot read its parent", error));
    if (!same_file(st, parent.st))
        return unresolved(entry, "was moved out of its directory");
    fd_.reset(up.release());
    if (pass_ == Pass::judge)
        return false;

    const char *name = record_at(parent.records, done.record)->d_name;
    error = stat_entry(fd_.get(), name, 0, &st);
    if (error != 0)
        return unresolved(entry, reason_of("cannot read", error));
    if (!same_file(st, done.st))
        return unresolved(entry, "was replaced");
    if (unlinkat(fd_.get(), name, AT_REMOVEDIR) != 0)
        return unresolved(entry, reason_of("cannot remove", errno));
    return false;
}

/*
 *----------------------------------------------------------------------
 *
 * Walk::walk_tree --
 *
 *	Walks the tree from the directory on top of the stack: judges every
 *	entry, enters every directory that is neither refused as a mount
 *	nor as one that cannot be deleted, and in the delete pass unlinks
 *	every other entry.  Ends with the top on the stack again.  Returns
 *	true when the walk must stop.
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
                return false;
            if (leave())
                return true;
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
        Verdict found;
        if (check(fd_.get(), frame.dir, name, st, false, &found))
            return true;
        if (is_directory(st)) {
            if (!may_enter(found))
                continue;
            /* frame is not used past here: entering grows the stack. */
            if (enter(fd_.get(), name, st, entry_path(name), record))
                return true;
            continue;
        }
        if (pass_ == Pass::remove && unlinkat(fd_.get(), name, 0) != 0)
            return unresolved(entry_path(name), reason_of("cannot remove", errno));
    }
}

/*
 *----------------------------------------------------------------------
 *
 * Walk::remove_top --
 *
 *	Removes the top, the entry name of parentfd examined as st, once
 *	its name is seen to name it still.  Returns true when the walk must
 *	stop.
 *
 *----------------------------------------------------------------------
 */

bool
Walk::remove_top(int parentfd, const char *name, const struct statx &st)
{
    struct statx now;
    int error = stat_entry(parentfd, name, 0, &now);
    if (error != 0)
        return unresolved("", reason_of("cannot read", error));
    if (!same_file(now, st))
        return unresolved("", "was replaced");
    if (unlinkat(parentfd, name, is_directory(st) ? AT_REMOVEDIR : 0) != 0)
        return unresolved("", reason_of("cannot remove", errno));
    return false;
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
 * Walk::run --
 *
 *	Judges, and in the delete pass deletes, the tree at doomed: opens
 *	its parent once, examines its last name without following it and
 *	checks that path, opened as the kernel resolves it without following
 *	a last link, is the same file, and that it is the file expected
 *	(when given).  Then judges the top in its parent (whose write and
 *	search permission and attributes it needs) and walks a directory's
 *	tree.  Returns true when the pass ended without a refusal, and the
 *	delete pass with the tree gone.
 *
 *----------------------------------------------------------------------
 */

bool
Walk::run(const std::string &path, const std::string &doomed,
          const Identity *expected)
{
    if (doomed.empty() || doomed[0] != '/') {
        unresolved("", "the path to delete is not absolute");
        return false;
    }
    std::size_t slash = doomed.rfind('/');
    std::string parent_path = slash == 0 ? "/" : doomed.substr(0, slash);
    std::string name = doomed.substr(slash + 1);
    if (name.empty() || name == "." || name == "..") {
        unresolved("", "the path to delete has no last name");
        return false;
    }
    Descriptor parentfd(open(parent_path.c_str(),
                             O_PATH | O_DIRECTORY | O_CLOEXEC));
    if (!parentfd.valid()) {
        unresolved("", reason_of("cannot open the parent directory", errno));
        return false;
    }
    struct statx parent_st, top_st;
    int error = stat_entry(parentfd.get(), "", AT_EMPTY_PATH, &parent_st);
    if (error == 0)
        error = stat_entry(parentfd.get(), name.c_str(), 0, &top_st);
    if (error != 0) {
        unresolved("", reason_of("cannot read", error));
        return false;
    }
    identity_ = identity_of(top_st);
    identity_known_ = true;

    {
        std::string opened = opened_path(path);
        Descriptor pathfd(open(opened.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC));
        if (!pathfd.valid()) {
            unresolved("", reason_of("cannot open the path", errno));
            return false;
        }
        struct statx path_st;
        error = stat_entry(pathfd.get(), "", AT_EMPTY_PATH, &path_st);
        if (error != 0) {
            unresolved("", reason_of("cannot read the path", error));
            return false;
        }
        if (identity_of(path_st) != identity_) {
            unresolved("", "the path leads elsewhere than the path to delete");
            return false;
        }
    }
    if (expected != nullptr && *expected != identity_) {
        unresolved("", "is no longer what was judged");
        return false;
    }

    Directory parent{parent_st.stx_mnt_id, mode_t(parent_st.stx_mode),
                     uid_t(parent_st.stx_uid)};
    Verdict found;
    if (check(parentfd.get(), parent, name.c_str(), top_st, true, &found))
        return false;
    /* The top's deletion takes its parent's write and search permission. */
    if (faccessat(parentfd.get(), "", W_OK | X_OK, AT_EACCESS | AT_EMPTY_PATH) != 0) {
        error = errno;
        if (error != EACCES && error != EPERM && error != EROFS) {
            unresolved("", reason_of("cannot check access to the parent", error));
            return false;
        }
        if (refuse(Verdict::denied, "", "its directory cannot be written and searched"))
            return false;
    } else if (has_attribute(parent_st, STATX_ATTR_IMMUTABLE) ||
               has_attribute(parent_st, STATX_ATTR_APPEND)) {
        if (refuse(Verdict::denied, "", "its directory is immutable or append-only"))
            return false;
    }

    if (is_directory(top_st) && may_enter(found)) {
        if (enter(parentfd.get(), name.c_str(), top_st, "", 0))
            return false;
        /* Below, entries are compared with the top's mount, as its frame holds it. */
        if (walk_tree())
            return false;
        fd_.reset();
    }
    if (verdict_ != Verdict::ok)
        return false;
    if (pass_ == Pass::remove && remove_top(parentfd.get(), name.c_str(), top_st))
        return false;
    return true;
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
       const Identity &identity, std::string *error, const Hook &hook)
{
    Walk walk(Pass::remove, kept, hook);
    if (walk.run(path, doomed, &identity))
        return true;
    std::string where = doomed;
    if (!walk.entry().empty())
        where += "/" + walk.entry();
    *error = "cannot delete \"" + where + "\": " + walk.detail();
    return false;
}

} // namespace remover
