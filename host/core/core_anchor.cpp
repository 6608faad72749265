// Keeps the core library non-empty while its modules are being added.
namespace host { void core_anchor() {} }
