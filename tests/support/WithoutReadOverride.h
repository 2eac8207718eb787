#pragma once

#include <linux/capability.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace TestSupport {

// A file's rights hold for the superuser too while this lives: the calling thread (only it) gives up
// the capabilities that let it read and enter what its rights refuse, and takes them back at the end.
// Tests of a file that may not be read use it, since they may run as root, where chmod 000 refuses
// nothing. Outside root, or where they cannot be given up, it changes nothing: refuses() then says
// whether a file's rights are kept as they are for this process.
class WithoutReadOverride {
public:
    WithoutReadOverride()
    {
        if (::geteuid() != 0)
            return;
        m_header.version = _LINUX_CAPABILITY_VERSION_3;
        m_header.pid = 0;
        if (::syscall(SYS_capget, &m_header, m_kept) != 0)
            return;
        __user_cap_data_struct reduced[2] = { m_kept[0], m_kept[1] };
        reduced[0].effective &= ~((1u << CAP_DAC_OVERRIDE) | (1u << CAP_DAC_READ_SEARCH));
        m_dropped = ::syscall(SYS_capset, &m_header, reduced) == 0;
    }
    ~WithoutReadOverride()
    {
        if (m_dropped)
            ::syscall(SYS_capset, &m_header, m_kept);
    }
    WithoutReadOverride(WithoutReadOverride const&) = delete;
    WithoutReadOverride& operator=(WithoutReadOverride const&) = delete;

    // Whether a file's rights refuse this thread what they refuse: not root, or root without those
    // capabilities now.
    bool refuses() const { return ::geteuid() != 0 || m_dropped; }

private:
    __user_cap_header_struct m_header {};
    __user_cap_data_struct m_kept[2] {};
    bool m_dropped { false };
};

}
