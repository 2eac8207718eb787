#pragma once

#include "HXFileLoader.h"

// One named item: a server address and a local destination. The finished file replaces the one at
// the destination in one rename, so a failed refresh leaves the old file as it was. A broken
// transfer resumes by byte range while data keeps arriving: never before the first chunk, and at
// most twice in a row after each chunk.
class HXItemLoader : public HXFileLoader {
public:
    // A new loader with no delegate; the caller owns it.
    static std::shared_ptr<HXItemLoader> loaderWithName(std::string const& name, std::string const& localPath,
        std::string const& serverPath, bool startImmediately);

    // `serverPath` is the URL text, already escaped by the caller. An empty name means none.
    HXItemLoader(std::string name, std::string localPath, std::string serverPath, HXFileLoaderDelegate* delegate,
        bool startImmediately);
    ~HXItemLoader() override;

    // Bytes held over the bytes the whole transfer will hold; 0 before a file is open.
    double currentProgress() const;

    void autoLoadingStart();
    // Does nothing while the loader belongs to the registry's auto mode.
    void start() override;
    void cancel() override;

    std::string const& localPath() const { return m_localPath; }
    void setLocalPath(std::string path) { m_localPath = std::move(path); }
    std::string const& serverPath() const { return m_serverPath; }
    void setServerPath(std::string path) { m_serverPath = std::move(path); }
    std::string const& name() const { return m_name; }
    void setName(std::string name) { m_name = std::move(name); }
    bool autoLoading() const { return m_autoLoading; }
    void setAutoLoading(bool autoLoading) { m_autoLoading = autoLoading; }
    int repeatCount() const { return m_repeatCount; }

protected:
    void processReceivedData() override;
    void processDidReceiveResponse(Net::Response const& response) override;
    void processDidReceiveData() override;
    void processDidFailWithError(std::optional<Net::Error> const& error) override;

private:
    std::string m_localPath;
    std::string m_serverPath;
    std::string m_name;
    int32_t m_repeatCount { 0 };
    bool m_autoLoading { false };
    bool m_finished { false };
};
