#pragma once

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

// The network's sample catalogue (data/catalogue/catalogue.json) and the XML replies of the
// content services computed from it: episodes, clips, air, availability and expiry dates, paging,
// filters and the schedule are worked out per request from the catalogue and the server's clock.
namespace devserver::catalogue {

// The query or form fields of a request, decoded.
using Fields = std::map<std::string, std::string>;

class Catalogue {
  public:
    // The catalogue of a data directory, read once; none when the file is missing or broken.
    static std::shared_ptr<const Catalogue> load(const std::string& dataDirectory);
    ~Catalogue();

    // Module replies by id ("menu-main", "slideshow-home", "tg-latest-episodes", "tg-bench-500",
    // ...), with the module service's query fields ("start", "size", "show", "season", "playlist",
    // "affiliate", "starttime", "endtime"). Links and images carry `base`. Unknown id: none.
    std::optional<std::string> moduleXML(const std::string& id, const Fields& query, const std::string& base,
                                         double unixNow) const;

    struct Impl;

  private:
    explicit Catalogue(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> impl_;
    friend struct Routes;
};

}  // namespace devserver::catalogue
