// MP3 through a DirectShow filter graph, the last way of decoding MP3 when
// no ACM codec takes it: the whole file is decoded into memory at open and
// the decoder hands out that PCM (type 3).
//
// The graph: a memory source filter ("MemFile", D_CMemReader, offering the
// file image as an MPEG-1 audio byte stream through IAsyncReader) → the
// system's splitter and MPEG audio decoder → a sample grabber (D_CSampleGrabber,
// accepting PCM only, copying every buffer that passes) → a null renderer
// that takes the place of the audio renderer the graph builder chose.
#include <windows.h>
// strmif.h defines this interface's IID (a selectany global) in every object
// that includes it; the engine does not use the interface, and must not
// define a global name a game could define too.
#define _IAMFilterGraphCallback_
#include <dshow.h>

#include <climits>
#include <cstring>
#include <new>
#include <vector>

#include "engine/core/byte_order.h"
#include "engine/core/engine_state.h"
#include "engine/core/log.h"
#include "engine/core/memory.h"
#include "engine/core/system_libraries.h"
#include "include/mirel.h"
#include "engine/sound/com_object.h"
#include "engine/sound/decoder_formats.h"

namespace mirel {

namespace {

// Not in every SDK's headers: qedit.dll's null renderer.
const CLSID kClsidNullRenderer = {0xC1F400A4, 0x3F08, 0x11D3, {0x9F, 0x0B, 0x00, 0x60, 0x08, 0x03, 0x9E, 0x37}};

constexpr LONGLONG BYTE_TIME_UNITS = 10000000;  // IAsyncReader times are byte offsets in these units
// Upper bound of one wait in RunToCompletion. Between waits the loop looks at the sink's failure
// flag, the progress made and the window messages, so this is also the longest delay before it
// notices them.
constexpr long COMPLETION_STEP_MS = 100;
// A graph that delivers nothing new for this many steps is taken for stuck.
constexpr int STALLED_STEPS_LIMIT = 100;
// AppendPcm enlarges the block by whole multiples of this, so the many small buffers a decoder
// delivers do not each cost a reallocation.
constexpr size_t PCM_GROWTH_BYTES = 1 << 20;

// COM objects through ole32 as loaded at start-up (or as linked, before it).
HRESULT CreateComObject(const CLSID& clsid, const IID& iid, void** out) {
  auto create = SystemLibraries().CoCreateInstance ? SystemLibraries().CoCreateInstance : CoCreateInstance;
  return create(clsid, nullptr, CLSCTX_INPROC_SERVER, iid, out);
}

// ---- media types ----

void FreeMediaTypeContents(AM_MEDIA_TYPE* type) {
  if (type->cbFormat != 0) CoTaskMemFree(type->pbFormat);
  type->cbFormat = 0;
  type->pbFormat = nullptr;
  if (type->pUnk != nullptr) type->pUnk->Release();
  type->pUnk = nullptr;
}

// Makes a deep copy: the format block is duplicated and pUnk gains a reference, so the two
// structures can be freed independently. What *to held before is overwritten without being freed,
// so it must be empty on entry.
HRESULT CopyMediaTypeContents(AM_MEDIA_TYPE* to, const AM_MEDIA_TYPE* from) {
  *to = *from;
  if (from->cbFormat != 0) {
    to->pbFormat = static_cast<BYTE*>(CoTaskMemAlloc(from->cbFormat));
    if (to->pbFormat == nullptr) {
      // The struct assignment has already copied the source's length. It goes back to 0 so that
      // the target never claims a format block it does not have.
      to->cbFormat = 0;
      return E_OUTOFMEMORY;
    }
    memcpy(to->pbFormat, from->pbFormat, from->cbFormat);
  }
  if (to->pUnk != nullptr) to->pUnk->AddRef();
  return S_OK;
}

// Both the structure and its format block come from the COM task allocator, because whoever
// receives a type from IEnumMediaTypes::Next frees it with CoTaskMemFree. Null means out of
// memory.
AM_MEDIA_TYPE* NewMediaTypeCopy(const AM_MEDIA_TYPE* from) {
  auto* type = static_cast<AM_MEDIA_TYPE*>(CoTaskMemAlloc(sizeof(AM_MEDIA_TYPE)));
  if (type == nullptr) return nullptr;
  if (FAILED(CopyMediaTypeContents(type, from))) {
    CoTaskMemFree(type);
    return nullptr;
  }
  return type;
}

// ---- enumerators over a fixed list ----

class PinEnumerator : public ComObject<IEnumPins, IID_IEnumPins> {
 public:
  PinEnumerator(IPin* const* pins, int count, int position) : count_(count), position_(position) {
    for (int i = 0; i < count; ++i) pins_[i] = pins[i];
  }
  // Hands out up to `wanted` pins, each with a reference the caller must release. With two pins
  // and the position at 1, a request for two yields one pin, sets *fetched to 1 and returns
  // S_FALSE.
  STDMETHODIMP Next(ULONG wanted, IPin** out, ULONG* fetched) override {
    ULONG n = 0;
    while (n < wanted && position_ < count_) {
      out[n] = pins_[position_++];
      out[n]->AddRef();
      ++n;
    }
    // COM lets the caller pass null here when it asks for a single item, as FindRenderer and
    // FirstInputPin do.
    if (fetched != nullptr) *fetched = n;
    return n == wanted ? S_OK : S_FALSE;
  }
  STDMETHODIMP Skip(ULONG n) override {
    position_ = position_ + static_cast<int>(n) > count_ ? count_ : position_ + static_cast<int>(n);
    return position_ < count_ ? S_OK : S_FALSE;
  }
  STDMETHODIMP Reset() override {
    position_ = 0;
    return S_OK;
  }
  STDMETHODIMP Clone(IEnumPins** out) override {
    *out = new (std::nothrow) PinEnumerator(pins_, count_, position_);
    return *out != nullptr ? S_OK : E_OUTOFMEMORY;
  }

 private:
  // Two slots are enough for the filters here: the reader has one pin, the grabber two. A filter
  // with more pins needs this array and the one in EnumPins enlarged together.
  IPin* pins_[2] = {};
  int count_;
  int position_;
};

// Offers one media type (or none).
class TypeEnumerator : public ComObject<IEnumMediaTypes, IID_IEnumMediaTypes> {
 public:
  TypeEnumerator(const AM_MEDIA_TYPE* type, int position) : position_(position) {
    // A null type and a failed copy both leave the list empty. The destructor and Clone go by this
    // flag, so the contents of type_ are not touched after a failed copy.
    hasType_ = type != nullptr && SUCCEEDED(CopyMediaTypeContents(&type_, type));
  }
  ~TypeEnumerator() override {
    if (hasType_) FreeMediaTypeContents(&type_);
  }
  STDMETHODIMP Next(ULONG wanted, AM_MEDIA_TYPE** out, ULONG* fetched) override {
    ULONG n = 0;
    // The position is 0 while the single type is still to be given and 1 afterwards. Asking for
    // two types from a fresh enumerator gives one and S_FALSE.
    if (wanted > 0 && hasType_ && position_ == 0) {
      out[0] = NewMediaTypeCopy(&type_);
      if (out[0] == nullptr) return E_OUTOFMEMORY;
      position_ = 1;
      n = 1;
    }
    if (fetched != nullptr) *fetched = n;
    return n == wanted ? S_OK : S_FALSE;
  }
  STDMETHODIMP Skip(ULONG n) override {
    if (n > 0) position_ = 1;
    return hasType_ && position_ == 0 ? S_OK : S_FALSE;
  }
  STDMETHODIMP Reset() override {
    position_ = 0;
    return S_OK;
  }
  STDMETHODIMP Clone(IEnumMediaTypes** out) override {
    *out = new (std::nothrow) TypeEnumerator(hasType_ ? &type_ : nullptr, position_);
    return *out != nullptr ? S_OK : E_OUTOFMEMORY;
  }

 private:
  AM_MEDIA_TYPE type_ = {};
  bool hasType_;
  int position_;
};

// ---- the common part of both filters ----

class FilterBase : public ComObject<IBaseFilter, IID_IPersist, IID_IMediaFilter, IID_IBaseFilter> {
 public:
  explicit FilterBase(const wchar_t* name) { lstrcpynW(name_, name, MAX_FILTER_NAME); }

  virtual int PinCount() = 0;
  virtual IPin* PinAt(int index) = 0;

  STDMETHODIMP GetClassID(CLSID* id) override {
    *id = GUID_NULL;
    return S_OK;
  }
  STDMETHODIMP Stop() override {
    state_ = State_Stopped;
    return S_OK;
  }
  STDMETHODIMP Pause() override {
    state_ = State_Paused;
    return S_OK;
  }
  STDMETHODIMP Run(REFERENCE_TIME) override {
    state_ = State_Running;
    return S_OK;
  }
  // The timeout is ignored because no transition is ever pending here.
  STDMETHODIMP GetState(DWORD, FILTER_STATE* state) override {
    *state = state_;
    return S_OK;
  }
  STDMETHODIMP SetSyncSource(IReferenceClock* clock) override {
    // The new clock is referenced before the old one is released, so setting the same clock again
    // cannot destroy it in between. Null is valid and means running without a clock, which is what
    // RunToCompletion asks the graph for.
    if (clock != nullptr) clock->AddRef();
    if (clock_ != nullptr) clock_->Release();
    clock_ = clock;
    return S_OK;
  }
  STDMETHODIMP GetSyncSource(IReferenceClock** clock) override {
    *clock = clock_;
    if (clock_ != nullptr) clock_->AddRef();
    return S_OK;
  }
  STDMETHODIMP EnumPins(IEnumPins** out) override {
    IPin* pins[2] = {};
    int count = PinCount();
    for (int i = 0; i < count; ++i) pins[i] = PinAt(i);
    *out = new (std::nothrow) PinEnumerator(pins, count, 0);
    return *out != nullptr ? S_OK : E_OUTOFMEMORY;
  }
  STDMETHODIMP FindPin(LPCWSTR, IPin** pin) override {
    *pin = nullptr;
    return VFW_E_NOT_FOUND;
  }
  STDMETHODIMP QueryFilterInfo(FILTER_INFO* info) override {
    lstrcpynW(info->achName, name_, MAX_FILTER_NAME);
    // The caller receives a counted reference to the graph, although the filter itself holds an
    // uncounted one.
    info->pGraph = graph_;
    if (graph_ != nullptr) graph_->AddRef();
    return S_OK;
  }
  // The graph owns its filters; a filter keeps no reference to the graph.
  STDMETHODIMP JoinFilterGraph(IFilterGraph* graph, LPCWSTR name) override {
    // Null arrives here when the filter leaves the graph. That clears the uncounted pointer before
    // it can go stale.
    graph_ = graph;
    if (name != nullptr) lstrcpynW(name_, name, MAX_FILTER_NAME);
    return S_OK;
  }
  STDMETHODIMP QueryVendorInfo(LPWSTR*) override { return E_NOTIMPL; }

  // Read by GrabberInputPin::Receive, which turns samples away while the filter is stopped.
  FILTER_STATE state_ = State_Stopped;

 protected:
  // For the destructors of the derived filters, which drop a clock that is still set when the
  // filter goes away.
  void ReleaseClock() {
    if (clock_ != nullptr) clock_->Release();
    clock_ = nullptr;
  }

 private:
  wchar_t name_[MAX_FILTER_NAME] = {};
  IFilterGraph* graph_ = nullptr;
  IReferenceClock* clock_ = nullptr;
};

// Pins live inside their filter and count references with it.
class PinBase : public ComInterfaces<IPin, IID_IPin> {
 public:
  PinBase(FilterBase* filter, PIN_DIRECTION direction, const wchar_t* name) : filter_(filter), direction_(direction) {
    lstrcpynW(name_, name, MAX_PIN_NAME);
  }
  // A virtual call in a destructor reaches the version of the class being destroyed, here
  // PinBase's own. A derived pin with more to release has to do so in its own destructor, as
  // GrabberOutputPin does.
  virtual ~PinBase() { ClearConnection(); }

  // The type this pin offers (null for none yet) and whether it takes `type`.
  virtual const AM_MEDIA_TYPE* OfferedType() = 0;
  virtual bool Accepts(const AM_MEDIA_TYPE* type) = 0;
  // Called by Connect once both sides are joined. A failure returned from here makes Connect undo
  // both sides.
  virtual HRESULT CompleteConnection(IPin*) { return S_OK; }

  // The pin is a member of its filter and cannot be freed alone, so a reference to the pin has to
  // keep the whole filter alive.
  STDMETHODIMP_(ULONG) AddRef() override { return filter_->AddRef(); }
  STDMETHODIMP_(ULONG) Release() override { return filter_->Release(); }

  // Runs on the output pin. The receiver is asked first and this side's state is set afterwards,
  // so each later failure must also disconnect the receiver, or it would stay bound to a pin that
  // regards itself as free.
  STDMETHODIMP Connect(IPin* receiver, const AM_MEDIA_TYPE* wanted) override {
    if (direction_ != PINDIR_OUTPUT) return E_UNEXPECTED;
    if (connected_ != nullptr) return VFW_E_ALREADY_CONNECTED;
    const AM_MEDIA_TYPE* offered = OfferedType();
    if (offered == nullptr) return VFW_E_NO_ACCEPTABLE_TYPES;
    // The requested type may be partial: GUID_NULL in a field matches anything. A request for
    // MEDIATYPE_Stream with a null subtype therefore accepts the MPEG-1 audio type that the reader
    // offers.
    if (wanted != nullptr && ((wanted->majortype != GUID_NULL && wanted->majortype != offered->majortype) ||
                              (wanted->subtype != GUID_NULL && wanted->subtype != offered->subtype)))
      return VFW_E_NO_ACCEPTABLE_TYPES;
    HRESULT result = receiver->ReceiveConnection(this, offered);
    if (FAILED(result)) return result;
    if (FAILED(CopyMediaTypeContents(&type_, offered))) {
      receiver->Disconnect();
      return E_OUTOFMEMORY;
    }
    connected_ = receiver;
    connected_->AddRef();
    result = CompleteConnection(receiver);
    if (FAILED(result)) {
      receiver->Disconnect();
      ClearConnection();
    }
    return result;
  }
  // The input pin's half of Connect, called by the other filter's output pin. The type is tested
  // before any state changes, so a refusal leaves the pin free for the next attempt.
  STDMETHODIMP ReceiveConnection(IPin* connector, const AM_MEDIA_TYPE* type) override {
    if (direction_ != PINDIR_INPUT) return E_UNEXPECTED;
    if (connected_ != nullptr) return VFW_E_ALREADY_CONNECTED;
    if (type == nullptr || !Accepts(type)) return VFW_E_TYPE_NOT_ACCEPTED;
    if (FAILED(CopyMediaTypeContents(&type_, type))) return E_OUTOFMEMORY;
    connected_ = connector;
    connected_->AddRef();
    return S_OK;
  }
  // Clears this side only; the other pin keeps its reference until it is disconnected too.
  // SwapRenderer therefore disconnects both ends.
  STDMETHODIMP Disconnect() override {
    if (connected_ == nullptr) return S_FALSE;
    ClearConnection();
    return S_OK;
  }
  STDMETHODIMP ConnectedTo(IPin** pin) override {
    *pin = connected_;
    if (connected_ == nullptr) return VFW_E_NOT_CONNECTED;
    connected_->AddRef();
    return S_OK;
  }
  STDMETHODIMP ConnectionMediaType(AM_MEDIA_TYPE* type) override {
    if (connected_ == nullptr) {
      memset(type, 0, sizeof(*type));
      return VFW_E_NOT_CONNECTED;
    }
    // The caller gets its own deep copy and has to free the contents, as TakeConnectedFormat does.
    return CopyMediaTypeContents(type, &type_);
  }
  STDMETHODIMP QueryPinInfo(PIN_INFO* info) override {
    info->pFilter = filter_;
    filter_->AddRef();
    info->dir = direction_;
    lstrcpynW(info->achName, name_, MAX_PIN_NAME);
    return S_OK;
  }
  STDMETHODIMP QueryDirection(PIN_DIRECTION* direction) override {
    *direction = direction_;
    return S_OK;
  }
  STDMETHODIMP QueryId(LPWSTR* id) override {
    // lstrlenW leaves out the terminator, so one character is added. The name "Input" takes (5 +
    // 1) * 2 = 12 bytes. The caller frees the string with CoTaskMemFree.
    size_t bytes = (lstrlenW(name_) + 1) * sizeof(wchar_t);
    *id = static_cast<LPWSTR>(CoTaskMemAlloc(bytes));
    if (*id == nullptr) return E_OUTOFMEMORY;
    memcpy(*id, name_, bytes);
    return S_OK;
  }
  STDMETHODIMP QueryAccept(const AM_MEDIA_TYPE* type) override { return Accepts(type) ? S_OK : S_FALSE; }
  STDMETHODIMP EnumMediaTypes(IEnumMediaTypes** out) override {
    *out = new (std::nothrow) TypeEnumerator(OfferedType(), 0);
    return *out != nullptr ? S_OK : E_OUTOFMEMORY;
  }
  STDMETHODIMP QueryInternalConnections(IPin**, ULONG*) override { return E_NOTIMPL; }
  STDMETHODIMP EndOfStream() override { return S_OK; }
  STDMETHODIMP BeginFlush() override { return S_OK; }
  STDMETHODIMP EndFlush() override { return S_OK; }
  STDMETHODIMP NewSegment(REFERENCE_TIME, REFERENCE_TIME, double) override { return S_OK; }

  IPin* connected_ = nullptr;
  AM_MEDIA_TYPE type_ = {};

 protected:
  // Returns the pin to its unconnected state. It may run twice, from Disconnect and again from a
  // destructor, since the pointers and the type are cleared after being released.
  virtual void ClearConnection() {
    if (connected_ != nullptr) connected_->Release();
    connected_ = nullptr;
    FreeMediaTypeContents(&type_);
    memset(&type_, 0, sizeof(type_));
  }

  FilterBase* filter_;

 private:
  PIN_DIRECTION direction_;
  wchar_t name_[MAX_PIN_NAME] = {};
};

// ---- the memory source: D_CMemStream and D_CMemReader ----

// The file image the reader serves; the decoder keeps the bytes alive.
struct MemStream {
  const uint8_t* data;
  LONGLONG size;
};

// Serves the file image to the splitter, either through the synchronous reads or through Request
// and WaitForNext. Request copies the data immediately and queues the finished sample, so no
// worker thread is needed; lock_ guards done_ and flushing_, which the splitter may use from
// several threads.
class MemReaderPin : public WithInterface<PinBase, IAsyncReader, IID_IAsyncReader> {
 public:
  MemReaderPin(FilterBase* filter, const MemStream* stream)
      : WithInterface(filter, PINDIR_OUTPUT, L"Output"), stream_(stream) {
    offered_.majortype = MEDIATYPE_Stream;
    offered_.subtype = MEDIASUBTYPE_MPEG1Audio;
    offered_.bFixedSizeSamples = TRUE;
    // The stream is plain bytes, so a sample is one byte long. No format block is attached, and
    // cbFormat stays 0.
    offered_.lSampleSize = 1;
    offered_.formattype = GUID_NULL;
    InitializeCriticalSection(&lock_);
    // A manual-reset event, initially unset. It is kept set while samples are queued or a flush is
    // in progress, so that several waiters can see either condition. If it cannot be created,
    // Usable reports false and DecodeWithGraph gives up before building a graph.
    ready_ = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  }
  ~MemReaderPin() override {
    // Samples nobody collected still carry the reference taken in Request.
    for (Done& d : done_) d.sample->Release();
    if (ready_ != nullptr) CloseHandle(ready_);
    DeleteCriticalSection(&lock_);
  }
  bool Usable() const { return ready_ != nullptr; }

  const AM_MEDIA_TYPE* OfferedType() override { return &offered_; }
  bool Accepts(const AM_MEDIA_TYPE* type) override {
    return type->majortype == MEDIATYPE_Stream && type->subtype == MEDIASUBTYPE_MPEG1Audio;
  }

  STDMETHODIMP RequestAllocator(IMemAllocator* preferred, ALLOCATOR_PROPERTIES* wanted,
                                IMemAllocator** actual) override {
    ALLOCATOR_PROPERTIES properties = *wanted, got;
    // Callers without an alignment requirement may leave this at 0, while 1 is the smallest
    // meaningful alignment.
    if (properties.cbAlign < 1) properties.cbAlign = 1;
    if (preferred != nullptr && SUCCEEDED(preferred->SetProperties(&properties, &got))) {
      // The caller's own allocator is preferred if it takes the properties. It needs an extra
      // reference because *actual is released separately; the allocator created below already
      // comes with the one that is handed over.
      preferred->AddRef();
      *actual = preferred;
      return S_OK;
    }
    IMemAllocator* allocator = nullptr;
    HRESULT result = CreateComObject(CLSID_MemoryAllocator, IID_IMemAllocator, reinterpret_cast<void**>(&allocator));
    if (FAILED(result)) return result;
    result = allocator->SetProperties(&properties, &got);
    if (FAILED(result)) {
      allocator->Release();
      return result;
    }
    *actual = allocator;
    return S_OK;
  }
  STDMETHODIMP Request(IMediaSample* sample, DWORD_PTR user) override {
    // The copying is done here, on the caller's thread. A failure is returned at once and nothing
    // is queued. S_FALSE for a short read counts as success, is stored with the sample and is
    // reported by WaitForNext.
    HRESULT result = Fill(sample);
    if (FAILED(result)) return result;
    EnterCriticalSection(&lock_);
    if (flushing_) {
      LeaveCriticalSection(&lock_);
      return VFW_E_WRONG_STATE;
    }
    // Keeps the sample alive while it is queued. WaitForNext passes this reference on to its
    // caller, so neither side may release it in between.
    sample->AddRef();
    done_.push_back({sample, user, result});
    SetEvent(ready_);
    LeaveCriticalSection(&lock_);
    return S_OK;
  }
  // Returns finished requests in the order they were made. Samples already queued are still handed
  // out during a flush; once the queue is empty, a flush ends the wait with VFW_E_WRONG_STATE.
  STDMETHODIMP WaitForNext(DWORD timeout, IMediaSample** sample, DWORD_PTR* user) override {
    *sample = nullptr;
    *user = 0;
    for (;;) {
      EnterCriticalSection(&lock_);
      if (!done_.empty()) {
        Done d = done_.front();
        done_.erase(done_.begin());
        // The event may be cleared only when there is nothing left to report. Clearing it during a
        // flush would let other waiters sleep through it.
        if (done_.empty() && !flushing_) ResetEvent(ready_);
        LeaveCriticalSection(&lock_);
        *sample = d.sample;  // the reference taken at Request goes to the caller
        *user = d.user;
        return d.result;
      }
      bool flushing = flushing_;
      LeaveCriticalSection(&lock_);
      if (flushing) return VFW_E_WRONG_STATE;
      // The wait happens outside the lock, otherwise Request could never queue a sample. After
      // waking, the loop checks the queue again, because another thread may have taken the sample
      // first.
      if (WaitForSingleObject(ready_, timeout) != WAIT_OBJECT_0) return VFW_E_TIMEOUT;
    }
  }
  STDMETHODIMP SyncReadAligned(IMediaSample* sample) override { return Fill(sample); }
  STDMETHODIMP SyncRead(LONGLONG position, LONG length, BYTE* buffer) override {
    if (position < 0 || length < 0) return E_INVALIDARG;
    // A position at or beyond the end gives 0 bytes and S_FALSE instead of an error. With a
    // 10000-byte file, reading 20 bytes at 9990 copies 10 and returns S_FALSE.
    LONGLONG available = position < stream_->size ? stream_->size - position : 0;
    LONG copied = available < length ? static_cast<LONG>(available) : length;
    if (copied > 0) memcpy(buffer, stream_->data + position, copied);
    return copied == length ? S_OK : S_FALSE;
  }
  STDMETHODIMP Length(LONGLONG* total, LONGLONG* available) override {
    *total = stream_->size;
    *available = stream_->size;
    return S_OK;
  }
  // This one definition overrides BeginFlush of both IPin and IAsyncReader. Setting the event
  // wakes threads blocked in WaitForNext.
  STDMETHODIMP BeginFlush() override {
    EnterCriticalSection(&lock_);
    flushing_ = true;
    SetEvent(ready_);
    LeaveCriticalSection(&lock_);
    return S_OK;
  }
  STDMETHODIMP EndFlush() override {
    EnterCriticalSection(&lock_);
    flushing_ = false;
    // If samples are still queued the event must stay set, or a waiter would not learn of them.
    if (done_.empty()) ResetEvent(ready_);
    LeaveCriticalSection(&lock_);
    return S_OK;
  }

 private:
  struct Done {
    IMediaSample* sample;
    DWORD_PTR user;
    HRESULT result;
  };

  // Copies the byte range the sample's times name; S_FALSE when the file
  // ends inside it.
  HRESULT Fill(IMediaSample* sample) {
    REFERENCE_TIME start = 0, stop = 0;
    BYTE* buffer = nullptr;
    if (FAILED(sample->GetTime(&start, &stop)) || FAILED(sample->GetPointer(&buffer))) return E_FAIL;
    // Start 40960000000 and stop 81920000000 name bytes 4096 to 8192. In a file of 5000 bytes, 904
    // of those 4096 bytes exist, so 904 are copied and the result is S_FALSE.
    LONGLONG from = start / BYTE_TIME_UNITS, to = stop / BYTE_TIME_UNITS;
    if (from < 0 || to < from) return E_INVALIDARG;
    if (from >= stream_->size) return HRESULT_FROM_WIN32(ERROR_HANDLE_EOF);
    LONGLONG length = to - from;
    // The range is cut to what the sample's buffer can hold. Such a cut alone is not a short read:
    // the result stays S_OK if the file fills the shortened range.
    if (length > sample->GetSize()) length = sample->GetSize();
    LONGLONG available = stream_->size - from;
    LONGLONG copied = length < available ? length : available;
    memcpy(buffer, stream_->data + from, static_cast<size_t>(copied));
    // The buffer may be larger than the data. Without this the consumer could read leftover bytes
    // after the end of the file as audio.
    sample->SetActualDataLength(static_cast<long>(copied));
    return copied == length ? S_OK : S_FALSE;
  }

  const MemStream* stream_;
  AM_MEDIA_TYPE offered_ = {};
  CRITICAL_SECTION lock_;
  HANDLE ready_ = nullptr;
  bool flushing_ = false;
  std::vector<Done> done_;
};

class MemReader : public FilterBase {
 public:
  explicit MemReader(const MemStream* stream) : FilterBase(L"MemFile"), pin_(this, stream) {}
  ~MemReader() override { ReleaseClock(); }
  int PinCount() override { return 1; }
  IPin* PinAt(int) override { return &pin_; }
  // Public because DecodeWithGraph checks it for usability and passes it straight to Render as the
  // start of the chain.
  MemReaderPin pin_;
};

// ---- the sample grabber: D_CSampleGrabber ----

// Receives the bytes of every buffer that passes the grabber.
using GrabberCallback = bool (*)(void* context, const BYTE* data, long size);

class SampleGrabber;

// Receives decoded PCM from upstream, gives a copy to the callback and forwards the sample through
// the output pin. Stream notifications are forwarded too.
class GrabberInputPin : public WithInterface<PinBase, IMemInputPin, IID_IMemInputPin> {
 public:
  GrabberInputPin(FilterBase* filter, SampleGrabber* grabber)
      : WithInterface(filter, PINDIR_INPUT, L"Input"), grabber_(grabber) {}
  ~GrabberInputPin() override {
    if (allocator_ != nullptr) allocator_->Release();
  }
  const AM_MEDIA_TYPE* OfferedType() override { return nullptr; }
  bool Accepts(const AM_MEDIA_TYPE* type) override;

  STDMETHODIMP GetAllocator(IMemAllocator** allocator) override {
    *allocator = nullptr;
    // Refusing to supply an allocator leaves the choice to the upstream pin. Any allocator will
    // do, since the callback copies the bytes before Receive returns.
    return VFW_E_NO_ALLOCATOR;
  }
  STDMETHODIMP NotifyAllocator(IMemAllocator* allocator, BOOL) override {
    // Referenced before the old one is released, so being told of the same allocator twice is
    // harmless.
    if (allocator != nullptr) allocator->AddRef();
    if (allocator_ != nullptr) allocator_->Release();
    allocator_ = allocator;
    return S_OK;
  }
  STDMETHODIMP GetAllocatorRequirements(ALLOCATOR_PROPERTIES*) override { return E_NOTIMPL; }
  STDMETHODIMP Receive(IMediaSample* sample) override;
  STDMETHODIMP ReceiveMultiple(IMediaSample** samples, long count, long* processed) override {
    *processed = 0;
    for (long i = 0; i < count; ++i) {
      HRESULT result = Receive(samples[i]);
      // Stops at the first result other than S_OK, including S_FALSE, by which downstream says it
      // wants no more samples. *processed then counts the samples before it.
      if (result != S_OK) return result;
      ++*processed;
    }
    return S_OK;
  }
  STDMETHODIMP ReceiveCanBlock() override;
  STDMETHODIMP EndOfStream() override;
  STDMETHODIMP BeginFlush() override;
  STDMETHODIMP EndFlush() override;
  STDMETHODIMP NewSegment(REFERENCE_TIME start, REFERENCE_TIME stop, double rate) override;

 private:
  SampleGrabber* grabber_;
  IMemAllocator* allocator_ = nullptr;
};

// Passes the samples on unchanged to whatever renders them.
class GrabberOutputPin : public PinBase {
 public:
  GrabberOutputPin(FilterBase* filter, GrabberInputPin* input)
      : PinBase(filter, PINDIR_OUTPUT, L"Output"), input_(input) {}
  // Needed because the base destructor would call PinBase's version, which knows nothing of
  // downstream_.
  ~GrabberOutputPin() override { ClearConnection(); }
  // The output repeats the input's agreed type, so the input has to be connected first. The
  // pointer refers to the input pin's own type and is valid only while that connection lasts.
  const AM_MEDIA_TYPE* OfferedType() override { return input_->connected_ != nullptr ? &input_->type_ : nullptr; }
  bool Accepts(const AM_MEDIA_TYPE* type) override {
    const AM_MEDIA_TYPE* offered = OfferedType();
    return offered != nullptr && type->majortype == offered->majortype && type->subtype == offered->subtype;
  }
  HRESULT CompleteConnection(IPin* receiver) override {
    // Gets the interface through which Receive forwards samples and holds a reference to it. If a
    // later step fails, Connect calls ClearConnection, which releases it.
    HRESULT result = receiver->QueryInterface(IID_IMemInputPin, reinterpret_cast<void**>(&downstream_));
    if (FAILED(result)) return result;
    // The samples passed on come from upstream's allocator; the renderer is
    // still told of one, as every connection has.
    IMemAllocator* allocator = nullptr;
    if (FAILED(downstream_->GetAllocator(&allocator))) {
      result = CreateComObject(CLSID_MemoryAllocator, IID_IMemAllocator, reinterpret_cast<void**>(&allocator));
      if (FAILED(result)) return result;
    }
    // One buffer of 4096 bytes, alignment 1, no prefix. The numbers matter little, as samples
    // passing through do not come from this allocator.
    ALLOCATOR_PROPERTIES wanted = {1, 4096, 1, 0}, got;
    allocator->SetProperties(&wanted, &got);
    result = downstream_->NotifyAllocator(allocator, FALSE);
    // Drops this function's own reference; a renderer that wants to keep the allocator adds one in
    // NotifyAllocator.
    allocator->Release();
    return result;
  }
  IMemInputPin* downstream_ = nullptr;

 protected:
  void ClearConnection() override {
    if (downstream_ != nullptr) downstream_->Release();
    downstream_ = nullptr;
    PinBase::ClearConnection();
  }

 private:
  GrabberInputPin* input_;
};

class SampleGrabber : public FilterBase {
 public:
  SampleGrabber() : FilterBase(L"SampleGrabber"), input_(this, this), output_(this, &input_) {}
  ~SampleGrabber() override { ReleaseClock(); }
  int PinCount() override { return 2; }
  IPin* PinAt(int index) override { return index == 0 ? static_cast<IPin*>(&input_) : &output_; }

  // The only type the input takes: PCM audio described by a WAVEFORMATEX.
  bool SetAcceptedType(const GUID& major, const GUID& sub, const GUID& format) {
    acceptedMajor_ = major;
    acceptedSub_ = sub;
    acceptedFormat_ = format;
    return true;
  }
  void SetCallback(GrabberCallback callback, void* context) {
    callback_ = callback;
    context_ = context;
  }

  GUID acceptedMajor_ = GUID_NULL, acceptedSub_ = GUID_NULL, acceptedFormat_ = GUID_NULL;
  GrabberCallback callback_ = nullptr;
  void* context_ = nullptr;
  // The input is declared before the output, so it is built first and destroyed last. The output
  // keeps a pointer to it and reads its connection and type.
  GrabberInputPin input_;
  GrabberOutputPin output_;
};

bool GrabberInputPin::Accepts(const AM_MEDIA_TYPE* type) {
  // All three GUIDs must match exactly. SetAcceptedType must therefore run before Render, as this
  // test is what obliges the graph builder to put a decoder producing PCM in front of the grabber.
  return type->majortype == grabber_->acceptedMajor_ && type->subtype == grabber_->acceptedSub_ &&
         type->formattype == grabber_->acceptedFormat_;
}

HRESULT GrabberInputPin::Receive(IMediaSample* sample) {
  if (grabber_->state_ == State_Stopped) return VFW_E_WRONG_STATE;
  BYTE* data = nullptr;
  if (SUCCEEDED(sample->GetPointer(&data)) && grabber_->callback_ != nullptr) {
    long size = sample->GetActualDataLength();
    // A refused buffer makes Receive fail, which tells upstream to stop delivering. The sink's own
    // flag carries the failure to RunToCompletion as well.
    if (size > 0 && !grabber_->callback_(grabber_->context_, data, size)) return E_OUTOFMEMORY;
  }
  if (grabber_->output_.downstream_ != nullptr) return grabber_->output_.downstream_->Receive(sample);
  return S_OK;
}

HRESULT GrabberInputPin::ReceiveCanBlock() {
  IMemInputPin* next = grabber_->output_.downstream_;
  return next != nullptr ? next->ReceiveCanBlock() : S_FALSE;
}

HRESULT GrabberInputPin::EndOfStream() {
  // The null renderer must hear of the end of the stream, because the graph reports EC_COMPLETE
  // only after its renderers have. Without this forwarding RunToCompletion would run into its
  // stall limit.
  IPin* next = grabber_->output_.connected_;
  return next != nullptr ? next->EndOfStream() : S_OK;
}
HRESULT GrabberInputPin::BeginFlush() {
  IPin* next = grabber_->output_.connected_;
  return next != nullptr ? next->BeginFlush() : S_OK;
}
HRESULT GrabberInputPin::EndFlush() {
  IPin* next = grabber_->output_.connected_;
  return next != nullptr ? next->EndFlush() : S_OK;
}
HRESULT GrabberInputPin::NewSegment(REFERENCE_TIME start, REFERENCE_TIME stop, double rate) {
  IPin* next = grabber_->output_.connected_;
  return next != nullptr ? next->NewSegment(start, stop, rate) : S_OK;
}

// ---- the conversion ----

// The growing PCM block the grabber fills.
struct PcmSink {
  uint8_t* data;
  size_t capacity;
  size_t used;
  bool failed;
};

bool AppendPcm(void* context, const BYTE* bytes, long size) {
  auto* sink = static_cast<PcmSink*>(context);
  if (sink->failed) return false;
  if (sink->used + size > sink->capacity) {
    // Example: a 1000000-byte file at 128 kbit/s lasts 62.5 s, about 11025000 bytes as 44.1 kHz
    // 16-bit stereo. The block starts at 10000000 bytes, and one growth step to 11048576 is
    // enough.
    size_t capacity = sink->capacity;
    while (sink->used + size > capacity) capacity += PCM_GROWTH_BYTES;
    // The decoder's memory state stores capacity and length as int, so a larger block could not be
    // described.
    if (capacity > INT_MAX) {
      sink->failed = true;
      return false;
    }
    // The result goes to a separate variable first, so a failed reallocation does not overwrite
    // the pointer to the old block.
    auto* grown = static_cast<uint8_t*>(MEM_REALLOC(sink->data, capacity));
    if (grown == nullptr) {
      LogWriteFormat("PCMデータを格納するメモリ領域の再確保に失敗しました");
      sink->failed = true;
      return false;
    }
    sink->data = grown;
    sink->capacity = capacity;
  }
  memcpy(sink->data + sink->used, bytes, size);
  sink->used += size;
  return true;
}

// Logs and returns -1, so that a caller can report and leave in one statement. Passing the text
// through "%s" keeps a percent sign in it from being read as a format.
int Fail(const char* text) {
  LogWriteFormat("%s", text);
  return -1;
}

// The filter the graph builder put at the end of the chain: connected input,
// no output pin.
IBaseFilter* FindRenderer(IGraphBuilder* graph, IBaseFilter* except) {
  IEnumFilters* filters = nullptr;
  if (FAILED(graph->EnumFilters(&filters))) return nullptr;
  IBaseFilter* found = nullptr;
  IBaseFilter* filter = nullptr;
  while (found == nullptr && filters->Next(1, &filter, nullptr) == S_OK) {
    bool connectedInput = false, hasOutput = false;
    IEnumPins* pins = nullptr;
    // The excepted filter is skipped because the null renderer has no output either; it must not
    // be mistaken for the one to replace.
    if (filter != except && SUCCEEDED(filter->EnumPins(&pins))) {
      IPin* pin = nullptr;
      while (pins->Next(1, &pin, nullptr) == S_OK) {
        PIN_DIRECTION direction;
        pin->QueryDirection(&direction);
        if (direction == PINDIR_OUTPUT) {
          hasOutput = true;
        } else {
          IPin* other = nullptr;
          if (SUCCEEDED(pin->ConnectedTo(&other))) {
            connectedInput = true;
            other->Release();
          }
        }
        pin->Release();
      }
      pins->Release();
    }
    // The reference from Next is kept for the filter returned, and the caller releases it. Filters
    // that do not match are released here.
    if (connectedInput && !hasOutput)
      found = filter;
    else
      filter->Release();
  }
  filters->Release();
  return found;
}

// Returns the pin with a reference that the caller releases, or null if the filter has no input
// pin.
IPin* FirstInputPin(IBaseFilter* filter) {
  IEnumPins* pins = nullptr;
  if (FAILED(filter->EnumPins(&pins))) return nullptr;
  IPin* pin = nullptr;
  IPin* found = nullptr;
  while (found == nullptr && pins->Next(1, &pin, nullptr) == S_OK) {
    PIN_DIRECTION direction;
    pin->QueryDirection(&direction);
    if (direction == PINDIR_INPUT)
      found = pin;
    else
      pin->Release();
  }
  pins->Release();
  return found;
}

// Moves the renderer's input connection over to the null renderer.
bool SwapRenderer(IGraphBuilder* graph, IBaseFilter* renderer, IBaseFilter* nullRenderer) {
  IPin* rendererInput = FirstInputPin(renderer);
  if (rendererInput == nullptr) return false;
  // The output pin feeding the renderer. Its reference is held until the end, because the pin has
  // to survive the disconnection to be joined to the null renderer.
  IPin* feeder = nullptr;
  bool ok = SUCCEEDED(rendererInput->ConnectedTo(&feeder));
  // The graph's Disconnect breaks one pin at a time, so it is called for both ends. A feeder still
  // regarding itself as connected would refuse ConnectDirect.
  if (ok) ok = SUCCEEDED(graph->Disconnect(feeder)) && SUCCEEDED(graph->Disconnect(rendererInput));
  rendererInput->Release();
  if (ok) graph->RemoveFilter(renderer);
  IPin* nullInput = ok ? FirstInputPin(nullRenderer) : nullptr;
  // ConnectDirect inserts no filters between the two pins. The null media type leaves them to
  // agree on the type.
  ok = nullInput != nullptr && SUCCEEDED(graph->ConnectDirect(feeder, nullInput, nullptr));
  if (nullInput != nullptr) nullInput->Release();
  if (feeder != nullptr) feeder->Release();
  return ok;
}

// Checks the grabber's connected format; 0 and the format, or -1 (logged).
int TakeConnectedFormat(SampleGrabber* grabber, WAVEFORMATEX* format) {
  AM_MEDIA_TYPE type = {};
  if (grabber->input_.connected_ == nullptr || FAILED(grabber->input_.ConnectionMediaType(&type)))
    return Fail("音声が含まれていないか、オーディオフォーマットの取得に失敗しました。");
  int result = 0;
  // 16 bytes reach just past the bits-per-sample field at offset 14, the last one read below. A
  // trailing cbSize field is not required.
  if (type.formattype != FORMAT_WaveFormatEx || type.cbFormat < 16 || type.pbFormat == nullptr) {
    result = Fail("サポート外のストリームフォーマットです。");
  } else {
    const uint8_t* f = type.pbFormat;
    int tag = ReadLE16(f), channels = ReadLE16(f + 2), bits = ReadLE16(f + 14);
    uint32_t rate = ReadLE32(f + 4);
    // The rate is widened to 64 bits before multiplying, so an absurd rate in the header cannot
    // wrap round and pass the limit. For 44100 Hz, 2 channels and 16 bits the product is 176400
    // bytes per second.
    if (tag != WAVE_FORMAT_PCM || channels == 0 || rate == 0 || (bits != 8 && bits != 16) ||
        static_cast<int64_t>(rate) * channels * bits / 8 > SOUND_MAX_BYTES_PER_SECOND)
      result = Fail("サポート外のオーディオフォーマットです。");
    else
      *format = MakePcmFormat(channels, static_cast<int>(rate), bits);
  }
  FreeMediaTypeContents(&type);
  return result;
}

// Runs the graph as fast as it goes until the stream has ended.
int RunToCompletion(IGraphBuilder* graph, PcmSink* sink) {
  IMediaFilter* mediaFilter = nullptr;
  IMediaControl* control = nullptr;
  IMediaEvent* events = nullptr;
  if (FAILED(graph->QueryInterface(IID_IMediaFilter, reinterpret_cast<void**>(&mediaFilter))))
    return Fail("IMediaFilter の取得に失敗しました");
  // Without a reference clock renderers do not wait for presentation times, so the file is decoded
  // at full speed instead of in playing time. It is done before Run, while the graph is still
  // stopped.
  mediaFilter->SetSyncSource(nullptr);
  mediaFilter->Release();
  if (FAILED(graph->QueryInterface(IID_IMediaControl, reinterpret_cast<void**>(&control))))
    return Fail("IMediaControl の取得に失敗しました");
  if (FAILED(graph->QueryInterface(IID_IMediaEvent, reinterpret_cast<void**>(&events)))) {
    control->Release();
    return Fail("IMediaEvent の取得に失敗しました");
  }

  int result = -1;
  if (FAILED(control->Run())) {
    Fail("MP3変換の途中でエラーが発生しました");
  } else {
    size_t lastUsed = 0;
    int stalled = 0;
    for (;;) {
      long code = 0;
      // E_ABORT means the wait timed out, the normal case while decoding goes on.
      // VFW_E_WRONG_STATE is tolerated too, as the graph may not have reached the running state
      // yet; the stall count bounds both.
      HRESULT waited = events->WaitForCompletion(COMPLETION_STEP_MS, &code);
      if (waited == S_OK && code == EC_COMPLETE) {
        // The stream can end normally although the sink refused data, so its flag decides.
        result = sink->failed ? -1 : 0;
        break;
      }
      // S_OK with a code other than EC_COMPLETE means that the graph ended through an error or an
      // abort.
      if (waited == S_OK || (waited != E_ABORT && waited != VFW_E_WRONG_STATE) || sink->failed) {
        Fail("MP3変換の途中でエラーが発生しました");
        break;
      }
      // Any new PCM resets the count. With full waits of 100 ms, 100 steps without progress amount
      // to about ten seconds.
      stalled = sink->used == lastUsed ? stalled + 1 : 0;
      lastUsed = sink->used;
      if (stalled >= STALLED_STEPS_LIMIT) {
        Fail("MP3変換の途中でエラーが発生しました");
        break;
      }
      // Decoding blocks the calling thread, so window messages are handled here once the engine
      // runs. A nonzero result means the program is closing and abandons the conversion.
      if (EngineStarted() && PumpMessages() != 0) {
        Fail("MP3変換の途中でソフトが終了しました");
        break;
      }
    }
    // Reached on success and on every break above. The graph has to be stopped before returning,
    // because the caller then frees or hands over the block that AppendPcm writes to.
    control->Stop();
  }
  events->Release();
  control->Release();
  return result;
}

// Builds and runs the graph over the file image; fills *format and *sink.
int DecodeWithGraph(const MemStream* stream, WAVEFORMATEX* format, PcmSink* sink) {
  MemReader* reader = new (std::nothrow) MemReader(stream);
  if (reader == nullptr || !reader->pin_.Usable()) {
    if (reader != nullptr) reader->Release();
    return Fail("MP3変換用 D_CMemReader の作成に失敗しました");
  }
  IBaseFilter* nullRenderer = nullptr;
  if (FAILED(CreateComObject(kClsidNullRenderer, IID_IBaseFilter, reinterpret_cast<void**>(&nullRenderer)))) {
    reader->Release();
    return Fail("MP3変換用 NullRender の作成に失敗しました");
  }
  IGraphBuilder* graph = nullptr;
  if (FAILED(CreateComObject(CLSID_FilterGraph, IID_IGraphBuilder, reinterpret_cast<void**>(&graph)))) {
    nullRenderer->Release();
    reader->Release();
    return Fail("MP3変換用 IGraphBuilder の作成に失敗しました");
  }
  // Checked in the chain below rather than here, so that this failure shares the common clean-up
  // at the end.
  SampleGrabber* grabber = new (std::nothrow) SampleGrabber();

  int result = -1;
  IBaseFilter* renderer = nullptr;
  if (grabber == nullptr) {
    Fail("MP3変換用 D_CSampleGrabber の作成に失敗しました");
  } else if (!grabber->SetAcceptedType(MEDIATYPE_Audio, MEDIASUBTYPE_PCM, FORMAT_WaveFormatEx)) {
    Fail("サンプルグラバフィルタのメディアタイプの設定に失敗しました");
  } else if (FAILED(graph->AddFilter(grabber, L"SampleGrabber"))) {
    // The grabber joins the graph before Render, because the builder tries filters already in the
    // graph when it looks for a way to connect. Added later, it would not be in the chain.
    Fail("サンプルグラバフィルタのグラフへの追加に失敗しました");
  } else if (FAILED(graph->AddFilter(reader, L"MemFile"))) {
    Fail("メモリファイルフィルタのグラフへの追加に失敗しました");
  } else if (FAILED(graph->Render(&reader->pin_))) {
    Fail("グラフの構築に失敗しました");
  } else if (FAILED(graph->AddFilter(nullRenderer, L"File Renderer"))) {
    // Added only after Render. Were it present earlier, the builder could end the chain in it, and
    // FindRenderer, which skips it, would find nothing to replace.
    Fail("ヌルレンダラーフィルタのグラフへの追加に失敗しました");
  } else if ((renderer = FindRenderer(graph, nullRenderer)) == nullptr ||
             !SwapRenderer(graph, renderer, nullRenderer)) {
    Fail("既存レンダラーをNullレンダラーと交換する処理が失敗しました");
  } else if (TakeConnectedFormat(grabber, format) == 0) {
    // The sink is attached and its memory allocated before the graph runs, so the first buffer
    // already has somewhere to go.
    grabber->SetCallback(AppendPcm, sink);
    if (grabber->callback_ == nullptr) {
      Fail("コールバック関数を設定できません");
    } else {
      sink->data = static_cast<uint8_t*>(MEM_ALLOC(sink->capacity));
      if (sink->data == nullptr)
        Fail("PCMデータを格納するメモリ領域の確保に失敗しました");
      else
        result = RunToCompletion(graph, sink);
    }
  }
  // From here success and failure take the same path. These calls drop this function's own
  // references; the graph holds separate ones for the filters added to it.
  if (renderer != nullptr) renderer->Release();
  if (grabber != nullptr) grabber->Release();
  graph->Release();
  nullRenderer->Release();
  reader->Release();
  return result;
}

}  // namespace

// Returns 0 with the whole PCM in decoder->memory, or -1 with the decoder's PCM state and output
// format left as they were. The compressed image is needed only during the conversion and is freed
// either way.
int OpenMp3DirectShowDecoder(SoundDecoder* decoder) {
  int size = 0;
  uint8_t* image = ReadWholeSource(decoder, &size);
  if (image == nullptr) return Fail("MP3変換用 D_CMemStream の作成に失敗しました");
  MemStream* stream = static_cast<MemStream*>(MEM_ALLOC(sizeof(MemStream)));
  if (stream == nullptr) {
    MemFree(image);
    return Fail("MP3変換用 D_CMemStream の作成に失敗しました");
  }
  stream->data = image;
  stream->size = size;

  WAVEFORMATEX format = {};
  // Ten times the file size is a first guess that spares most reallocations. It is limited to
  // INT_MAX, the largest block that AppendPcm allows.
  PcmSink sink = {nullptr, static_cast<size_t>(size) * 10, 0, false};
  if (sink.capacity > INT_MAX) sink.capacity = INT_MAX;
  int result = DecodeWithGraph(stream, &format, &sink);
  MemFree(stream);
  MemFree(image);
  // A graph that completed without delivering any PCM is treated as a failure too.
  if (result != 0 || sink.used == 0) {
    MemFree(sink.data);
    return -1;
  }
  MemoryPcmState& memory = decoder->memory;
  // From here the decoder holds the PCM block; it is not freed in this function.
  memory.pcm = sink.data;
  memory.capacity = static_cast<int>(sink.capacity);
  // Cuts an incomplete last sample frame. With 4 bytes per frame, 1000003 bytes received become
  // 1000000.
  memory.used = static_cast<int>(sink.used - sink.used % format.nBlockAlign);
  memory.readOffset = 0;
  decoder->outputFormat = format;
  decoder->dataPosition = 0;
  decoder->dataSize = size;
  // One second of PCM.
  decoder->outputBufferSize = static_cast<int>(format.nAvgBytesPerSec);
  return 0;
}

}  // namespace mirel
