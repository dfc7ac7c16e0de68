// The test stand-in for the USB host library: the functions of its public interface that the product's backend
// calls, with the contracts the library documents (results, LIBUSB_ERROR_* codes, transferred counts, time-outs),
// over the simulated board of host_bus.h. Built as libusb-1.0.so.0 into a folder that only the test programs
// that want it search; never into the program folder.
//
// Rules of the library that a caller can break are not left to crash: a reference dropped twice, an object used
// after it was given back, a handle closed with an interface still claimed, bulk I/O on an interface not claimed,
// a context ended with objects alive are each reported (UsbHostMisuses) and refused where a result can say so.
#include "sim/usbhost/host_bus.h"

#include "platform/usb/identity.h"

#include <libusb.h>

#include <mutex>
#include <set>
#include <string>

// Only its address matters: contexts are told apart by pointer, and a null context maps to
// Live().defaultContext.
struct libusb_context
{
    int dummy = 0;
};

// One object per list entry; refs starts at 1 for the list's reference, and each open handle adds
// one more.
struct libusb_device
{
    libusb_context* context = nullptr;
    SimUsbDevice usb;
    int refs = 1;
};

// claimed holds the interface numbers this handle has claimed; libusb_close reports any still in
// it.
struct libusb_device_handle
{
    libusb_device* device = nullptr;
    std::set<int> claimed;
};

namespace {

constexpr uint8_t kBoardInterface = 0;
// The board's one bulk OUT endpoint. Only the application identity has it; the boot loader uses endpoint 0 only.
constexpr uint8_t kBulkOutEndpoint = 0x01;

// Each object handed out is recorded here, so a later call can tell a live pointer from one
// already given back. Calls made while holding this mutex take the bus mutex inside host_bus, so
// the order is this mutex first.
struct Objects
{
    std::recursive_mutex mutex;
    libusb_context defaultContext;
    // Counts libusb_init(nullptr) calls not yet matched by libusb_exit(nullptr); the default
    // context counts as live while this is above 0.
    int defaultUsers = 0;
    std::set<libusb_context*> contexts;
    std::set<libusb_device**> lists;
    std::set<libusb_device*> devices;
    std::set<libusb_device_handle*> handles;
    std::set<const libusb_config_descriptor*> configs;
};

Objects& Live()
{
    static Objects* objects = new Objects; // never destroyed, as the library's own state would outlive main
    return *objects;
}

// Maps null to the default context, so devices listed with a null context match it in libusb_exit.
libusb_context* ContextOf(libusb_context* ctx)
{
    return ctx ? ctx : &Live().defaultContext;
}

// Needs both the board field and the application identity; it decides whether the config
// descriptor lists the endpoint and whether bulk transfers go through.
bool IsApplication(const SimUsbDevice& d)
{
    return d.board && ClassifyBoardIdentity(d.vendorId, d.productId) == BoardIdentity::Application;
}

bool Gone(const libusb_device* dev)
{
    return dev->usb.board && !UsbHostIsPresent(dev->usb);
}

// A stall becomes LIBUSB_ERROR_PIPE; Io, and any value not listed, becomes LIBUSB_ERROR_IO.
int ErrorOf(UsbHostEnd end)
{
    switch (end) {
    case UsbHostEnd::Done:
        return LIBUSB_SUCCESS;
    case UsbHostEnd::Stall:
        return LIBUSB_ERROR_PIPE;
    case UsbHostEnd::Timeout:
        return LIBUSB_ERROR_TIMEOUT;
    case UsbHostEnd::NoDevice:
        return LIBUSB_ERROR_NO_DEVICE;
    case UsbHostEnd::Io:
        break;
    }
    return LIBUSB_ERROR_IO;
}

// The caller holds the objects' mutex. A pointer missing from devices was already freed, so a
// second unref is reported instead of touching it. The object is deleted and uncounted only when
// its last reference goes.
void UnrefLocked(Objects& o, libusb_device* dev)
{
    if (!o.devices.count(dev)) {
        UsbHostMisuse("libusb_unref_device: the device has no reference left");
        return;
    }
    if (--dev->refs > 0) return;
    o.devices.erase(dev);
    delete dev;
    UsbHostCount(&UsbHostObjects::devices, -1);
}

// One block per descriptor, so that libusb_free_config_descriptor gives back all of it.
struct ConfigBlock
{
    // config must stay the first member, because libusb_free_config_descriptor casts the config
    // pointer back to the block. The pointers set inside point into this same block.
    libusb_config_descriptor config{};
    libusb_interface interface {
    };
    libusb_interface_descriptor alt{};
    libusb_endpoint_descriptor endpoint{};
};

} // namespace

extern "C" {

int libusb_init(libusb_context** ctx)
{
    Objects& o = Live();
    std::lock_guard lock(o.mutex);
    if (!ctx) {
        ++o.defaultUsers;
    } else {
        *ctx = new libusb_context;
        o.contexts.insert(*ctx);
    }
    // Each successful init counts one context in UsbHostLive, whether it shares the default
    // context or gets its own.
    UsbHostCount(&UsbHostObjects::contexts, 1);
    return LIBUSB_SUCCESS;
}

void libusb_exit(libusb_context* ctx)
{
    Objects& o = Live();
    std::lock_guard lock(o.mutex);
    // A null ctx is valid only while some libusb_init(nullptr) is unmatched; a pointer not in
    // contexts was never made or has already ended.
    if (ctx ? !o.contexts.count(ctx) : o.defaultUsers == 0) {
        UsbHostMisuse("libusb_exit: no such context");
        return;
    }
    libusb_context* c = ContextOf(ctx);
    // Open handles and referenced devices are reported but left alone, and the context ends
    // anyway.
    for (libusb_device_handle* h : o.handles)
        if (h->device->context == c) UsbHostMisuse("libusb_exit: a device of the context is still open");
    for (libusb_device* d : o.devices)
        if (d->context == c) UsbHostMisuse("libusb_exit: a device of the context is still referenced");
    if (ctx) {
        o.contexts.erase(ctx);
        delete ctx;
    } else {
        --o.defaultUsers;
    }
    UsbHostCount(&UsbHostObjects::contexts, -1);
}

ssize_t libusb_get_device_list(libusb_context* ctx, libusb_device*** list)
{
    Objects& o = Live();
    std::lock_guard lock(o.mutex);
    if (!list) return LIBUSB_ERROR_INVALID_PARAM;
    if (ctx ? !o.contexts.count(ctx) : o.defaultUsers == 0) {
        UsbHostMisuse("libusb_get_device_list: no such context");
        return LIBUSB_ERROR_INVALID_PARAM;
    }
    // Each call makes fresh device objects with one reference each, even for devices an earlier
    // list already returned. An empty bus gives a list holding only the null terminator and
    // returns 0.
    const std::vector<SimUsbDevice> found = UsbHostEnumerate();
    auto* out = new libusb_device*[found.size() + 1];
    for (size_t i = 0; i < found.size(); ++i) {
        out[i] = new libusb_device{ContextOf(ctx), found[i], 1};
        o.devices.insert(out[i]);
        UsbHostCount(&UsbHostObjects::devices, 1);
    }
    out[found.size()] = nullptr;
    // Recording the list lets libusb_free_device_list catch a pointer not made here or freed
    // twice.
    o.lists.insert(out);
    *list = out;
    return ssize_t(found.size());
}

void libusb_free_device_list(libusb_device** list, int unref_devices)
{
    if (!list) return;
    Objects& o = Live();
    std::lock_guard lock(o.mutex);
    if (!o.lists.erase(list)) {
        UsbHostMisuse("libusb_free_device_list: not a list of the library, or freed before");
        return;
    }
    // Walks to the null terminator, dropping the list's reference. A device also held by an open
    // handle or libusb_ref_device survives, its refs going from 2 to 1.
    if (unref_devices)
        for (libusb_device** d = list; *d; ++d)
            UnrefLocked(o, *d);
    delete[] list;
}

libusb_device* libusb_ref_device(libusb_device* dev)
{
    Objects& o = Live();
    std::lock_guard lock(o.mutex);
    // On misuse, dev is still returned unchanged, since this call has no error result.
    if (!o.devices.count(dev))
        UsbHostMisuse("libusb_ref_device: the device has no reference left");
    else
        ++dev->refs;
    return dev;
}

void libusb_unref_device(libusb_device* dev)
{
    if (!dev) return;
    Objects& o = Live();
    std::lock_guard lock(o.mutex);
    UnrefLocked(o, dev);
}

int libusb_get_device_descriptor(libusb_device* dev, libusb_device_descriptor* desc)
{
    Objects& o = Live();
    std::lock_guard lock(o.mutex);
    if (!o.devices.count(dev) || !desc) {
        UsbHostMisuse("libusb_get_device_descriptor: no such device");
        return LIBUSB_ERROR_INVALID_PARAM;
    }
    // Devices that are not the board's always get the USB 2.0 values.
    const bool super = dev->usb.board && UsbHostIsSuperSpeed();
    *desc = libusb_device_descriptor{};
    desc->bLength = LIBUSB_DT_DEVICE_SIZE;
    desc->bDescriptorType = LIBUSB_DT_DEVICE;
    desc->bcdUSB = super ? 0x0300 : 0x0200;
    desc->bMaxPacketSize0 = super ? 9 : 64; // super speed gives it as a power of two
    desc->idVendor = dev->usb.vendorId;
    desc->idProduct = dev->usb.productId;
    desc->bcdDevice = 0x0100;
    desc->bNumConfigurations = 1;
    return LIBUSB_SUCCESS;
}

int libusb_get_active_config_descriptor(libusb_device* dev, libusb_config_descriptor** config)
{
    Objects& o = Live();
    std::lock_guard lock(o.mutex);
    if (!o.devices.count(dev) || !config) {
        UsbHostMisuse("libusb_get_active_config_descriptor: no such device");
        return LIBUSB_ERROR_INVALID_PARAM;
    }
    auto* block = new ConfigBlock;
    // The endpoint is always filled in but linked only for the application identity; the boot
    // loader's interface shows no endpoints.
    const bool bulk = IsApplication(dev->usb);
    const bool super = dev->usb.board && UsbHostIsSuperSpeed();
    block->endpoint.bLength = LIBUSB_DT_ENDPOINT_SIZE;
    block->endpoint.bDescriptorType = LIBUSB_DT_ENDPOINT;
    block->endpoint.bEndpointAddress = kBulkOutEndpoint;
    block->endpoint.bmAttributes = LIBUSB_TRANSFER_TYPE_BULK;
    block->endpoint.wMaxPacketSize = super ? 1024 : 512;
    block->alt.bLength = LIBUSB_DT_INTERFACE_SIZE;
    block->alt.bDescriptorType = LIBUSB_DT_INTERFACE;
    block->alt.bInterfaceNumber = kBoardInterface;
    block->alt.bInterfaceClass = LIBUSB_CLASS_VENDOR_SPEC;
    block->alt.bNumEndpoints = bulk ? 1 : 0;
    block->alt.endpoint = bulk ? &block->endpoint : nullptr;
    block->interface.altsetting = &block->alt;
    block->interface.num_altsetting = 1;
    block->config.bLength = LIBUSB_DT_CONFIG_SIZE;
    block->config.bDescriptorType = LIBUSB_DT_CONFIG;
    // With the libusb sizes 9, 9 and 7, this is 25 bytes with the endpoint and 18 without.
    block->config.wTotalLength =
        uint16_t(LIBUSB_DT_CONFIG_SIZE + LIBUSB_DT_INTERFACE_SIZE + (bulk ? LIBUSB_DT_ENDPOINT_SIZE : 0));
    block->config.bNumInterfaces = 1;
    block->config.bConfigurationValue = 1;
    block->config.bmAttributes = 0x80;
    block->config.interface = &block->interface;
    o.configs.insert(&block->config);
    UsbHostCount(&UsbHostObjects::configDescriptors, 1);
    *config = &block->config;
    return LIBUSB_SUCCESS;
}

void libusb_free_config_descriptor(libusb_config_descriptor* config)
{
    if (!config) return;
    Objects& o = Live();
    std::lock_guard lock(o.mutex);
    // Erasing first makes a second free of the same pointer a reported misuse instead of a second
    // delete.
    if (!o.configs.erase(config)) {
        UsbHostMisuse("libusb_free_config_descriptor: not a descriptor of the library, or freed before");
        return;
    }
    delete reinterpret_cast<ConfigBlock*>(config);
    UsbHostCount(&UsbHostObjects::configDescriptors, -1);
}

int libusb_get_device_speed(libusb_device* dev)
{
    Objects& o = Live();
    std::lock_guard lock(o.mutex);
    if (!o.devices.count(dev)) {
        UsbHostMisuse("libusb_get_device_speed: no such device");
        return LIBUSB_SPEED_UNKNOWN;
    }
    // A board device reports super speed whenever the bus is super speed; everything else reports
    // high speed.
    return dev->usb.board && UsbHostIsSuperSpeed() ? LIBUSB_SPEED_SUPER : LIBUSB_SPEED_HIGH;
}

int libusb_open(libusb_device* dev, libusb_device_handle** dev_handle)
{
    Objects& o = Live();
    std::lock_guard lock(o.mutex);
    if (!o.devices.count(dev) || !dev_handle) {
        UsbHostMisuse("libusb_open: no such device");
        return LIBUSB_ERROR_INVALID_PARAM;
    }
    // A device object whose board has left the bus cannot be opened.
    if (Gone(dev)) return LIBUSB_ERROR_NO_DEVICE;
    auto* handle = new libusb_device_handle;
    handle->device = dev;
    // The handle holds its own device reference, so freeing the list with unref does not delete an
    // open device.
    ++dev->refs;
    o.handles.insert(handle);
    UsbHostCount(&UsbHostObjects::handles, 1);
    *dev_handle = handle;
    return LIBUSB_SUCCESS;
}

void libusb_close(libusb_device_handle* dev_handle)
{
    if (!dev_handle) return;
    Objects& o = Live();
    std::lock_guard lock(o.mutex);
    if (!o.handles.erase(dev_handle)) {
        UsbHostMisuse("libusb_close: not an open handle");
        return;
    }
    // Each claim still held is reported and taken out of the claim count, so UsbHostLive still
    // balances after the close.
    for (int n : dev_handle->claimed) {
        UsbHostMisuse("libusb_close: interface " + std::to_string(n) + " is still claimed");
        UsbHostCount(&UsbHostObjects::claims, -1);
    }
    // Drops the reference libusb_open took; the device is freed here if no list or caller still
    // holds one.
    UnrefLocked(o, dev_handle->device);
    delete dev_handle;
    UsbHostCount(&UsbHostObjects::handles, -1);
}

int libusb_set_auto_detach_kernel_driver(libusb_device_handle* dev_handle, int)
{
    Objects& o = Live();
    std::lock_guard lock(o.mutex);
    if (!o.handles.count(dev_handle)) {
        UsbHostMisuse("libusb_set_auto_detach_kernel_driver: not an open handle");
        return LIBUSB_ERROR_INVALID_PARAM;
    }
    return LIBUSB_SUCCESS; // no kernel driver holds the board's interface here
}

int libusb_claim_interface(libusb_device_handle* dev_handle, int interface_number)
{
    Objects& o = Live();
    std::lock_guard lock(o.mutex);
    if (!o.handles.count(dev_handle)) {
        UsbHostMisuse("libusb_claim_interface: not an open handle");
        return LIBUSB_ERROR_INVALID_PARAM;
    }
    if (Gone(dev_handle->device)) return LIBUSB_ERROR_NO_DEVICE;
    // The board has only interface 0. A repeated claim by the same handle succeeds without
    // counting twice.
    if (interface_number != kBoardInterface) return LIBUSB_ERROR_NOT_FOUND;
    if (dev_handle->claimed.count(interface_number)) return LIBUSB_SUCCESS;
    // Another open handle to the same device, matched on vendor, product, board and generation,
    // makes the claim busy; a handle to another generation does not block it.
    for (libusb_device_handle* other : o.handles) {
        const SimUsbDevice& a = other->device->usb;
        const SimUsbDevice& b = dev_handle->device->usb;
        if (other != dev_handle && other->claimed.count(interface_number) && a.vendorId == b.vendorId &&
            a.productId == b.productId && a.board == b.board && a.generation == b.generation)
            return LIBUSB_ERROR_BUSY;
    }
    dev_handle->claimed.insert(interface_number);
    UsbHostCount(&UsbHostObjects::claims, 1);
    return LIBUSB_SUCCESS;
}

int libusb_release_interface(libusb_device_handle* dev_handle, int interface_number)
{
    Objects& o = Live();
    std::lock_guard lock(o.mutex);
    if (!o.handles.count(dev_handle)) {
        UsbHostMisuse("libusb_release_interface: not an open handle");
        return LIBUSB_ERROR_INVALID_PARAM;
    }
    // The claim is dropped even when the device has gone, but the result then reports
    // LIBUSB_ERROR_NO_DEVICE.
    if (!dev_handle->claimed.erase(interface_number)) return LIBUSB_ERROR_NOT_FOUND;
    UsbHostCount(&UsbHostObjects::claims, -1);
    return Gone(dev_handle->device) ? LIBUSB_ERROR_NO_DEVICE : LIBUSB_SUCCESS;
}

int libusb_control_transfer(libusb_device_handle* dev_handle, uint8_t request_type, uint8_t bRequest, uint16_t wValue,
                            uint16_t wIndex, unsigned char* data, uint16_t wLength, unsigned int timeout)
{
    // The device is copied under the lock, and the lock is released before the bus call, since a
    // timed-out request sleeps out its time-out inside UsbHostControl.
    SimUsbDevice device;
    {
        Objects& o = Live();
        std::lock_guard lock(o.mutex);
        if (!o.handles.count(dev_handle)) {
            UsbHostMisuse("libusb_control_transfer: not an open handle");
            return LIBUSB_ERROR_INVALID_PARAM;
        }
        device = dev_handle->device->usb;
    }
    if (wLength > 0 && !data) return LIBUSB_ERROR_INVALID_PARAM;
    if (device.board && !UsbHostIsPresent(device)) return LIBUSB_ERROR_NO_DEVICE;
    // The board answers vendor requests to the device only; it stalls the rest.
    if ((request_type & 0x60) != LIBUSB_REQUEST_TYPE_VENDOR || (request_type & 0x1F) != LIBUSB_RECIPIENT_DEVICE)
        return LIBUSB_ERROR_PIPE;
    const UsbDirection dir = (request_type & LIBUSB_ENDPOINT_IN) ? UsbDirection::In : UsbDirection::Out;
    int32_t length = wLength;
    const UsbHostEnd end = UsbHostControl(device, dir, bRequest, wValue, wIndex, data, length, timeout);
    // On success the result is the byte count that the boot loader model or the board left in
    // length.
    return end == UsbHostEnd::Done ? int(length) : ErrorOf(end);
}

int libusb_bulk_transfer(libusb_device_handle* dev_handle, unsigned char endpoint, unsigned char* data, int length,
                         int* transferred, unsigned int timeout)
{
    // Cleared first, so every early return reports 0 bytes sent.
    if (transferred) *transferred = 0;
    SimUsbDevice device;
    {
        Objects& o = Live();
        std::lock_guard lock(o.mutex);
        if (!o.handles.count(dev_handle)) {
            UsbHostMisuse("libusb_bulk_transfer: not an open handle");
            return LIBUSB_ERROR_INVALID_PARAM;
        }
        device = dev_handle->device->usb;
        // Bulk I/O needs interface 0 claimed on this handle; without it, the call is reported and
        // fails.
        if (!dev_handle->claimed.count(kBoardInterface)) {
            UsbHostMisuse("libusb_bulk_transfer: the endpoint's interface is not claimed");
            return LIBUSB_ERROR_IO;
        }
    }
    if (length < 0 || (length > 0 && !data)) return LIBUSB_ERROR_INVALID_PARAM;
    if (device.board && !UsbHostIsPresent(device)) return LIBUSB_ERROR_NO_DEVICE;
    // Any other endpoint, or a device without this one, fails before reaching the bus.
    if (!IsApplication(device) || endpoint != kBulkOutEndpoint) return LIBUSB_ERROR_IO; // no such endpoint
    int32_t moved = length;
    const UsbHostEnd end = UsbHostBulkOut(device, data, moved, timeout);
    // Set even when the transfer failed, so the caller sees the count the board reported.
    if (transferred) *transferred = int(moved);
    return ErrorOf(end);
}

} // extern "C"
