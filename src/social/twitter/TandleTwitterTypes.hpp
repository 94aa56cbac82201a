#pragma once

// What a connection's reply is: it picks the parser and the delegate
// callback. Values are those the delegate sees.
enum class TandleTwitterResponseType : int {
    Statuses = 0,
    Status = 1,
    Users = 2,
    User = 3,
    DirectMessages = 4,
    DirectMessage = 5,
    Generic = 6,
    Image = 7,
    Miscellaneous = 8,
};

// Which API call made a request; the parsers copy it into every record
// under "source_api_request_type".
enum class TandleTwitterRequestType : int {
    PublicTimeline = 0,
    FollowedTimeline = 1,
    UserTimeline = 2,
    UserTimelineForUser = 3,
    UpdateGet = 4,
    UpdateSend = 5,
    UpdateDelete = 6,
    Replies = 7,
    FeaturedUsers = 8,
    FriendUpdates = 9,
    FriendUpdatesForUser = 10,
    Followers = 11,
    UserInformation = 12,
    DirectMessages = 13,
    DirectMessagesSent = 14,
    DirectMessageSend = 15,
    DirectMessageDelete = 16,
    UpdatesEnable = 17,
    UpdatesDisable = 18,
    UpdatesCheck = 19,
    AccountManagement = 20,
    LocationChange = 21,
    DeviceNotificationsSettingChange = 22,
    RateLimitGet = 23,
    FavoritesGet = 24,
    FavoritesForUserGet = 25,
    FavoritesEnable = 26,
    FavoritesDisable = 27,
    NotificationsEnable = 28,
    NotificationsDisable = 29,
    BlockEnable = 30,
    BlockDisable = 31,
    ImageRequest = 32,
};
