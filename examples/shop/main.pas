{ The main form of the demo shop: opens the goods, keeps a clock in the status bar and
  tells what it does through Debug.Print. }

var
  Ticks: Integer;

function Setting(const Name: String): Variant;
begin
  Result := Variablist.Items[Variablist.FindByname(Name)].VarValue;
end;

procedure ShowTotal;
begin
  StatusBar1.Panels[1].Text := 'Receipt total: ' + FormatFloat('0.00', Data.Total);
end;

function ReportsFolder: String;
begin
  { shipped beside the application file; paths may use either separator }
  Result := Root.FilePath + 'reports\';
end;

procedure FormCreate(Sender: TObject);
begin
  MakeItemsByFiles(ReportsMenu, ReportsFolder, 'fr3', 'txt', actReport, -1, -1);
  StatusBar1.Panels[0].Text := Setting('ShopName') + ', cashier ' + Setting('Cashier');
  StatusBar1.Panels[2].Text := FormatDateTime('hh:nn:ss', Now);
  Data.SetUpPrinter(Setting('FiscalPort'));
  Data.SetUpScale(Setting('ScalesPort'));
  Data.SetUpTerminal(Setting('TerminalPort'));
  Debug.Print('Main form created: ' + Application.Title + ' (VAT ' + FloatToStr(Setting('VatRate')) + '%), '
    + IntToStr(Data.ArticleCount) + ' articles in the catalogue');
  Goods.Show;
  ShowTotal;
end;

{ What the shop says about the receipt's payment, in the status bar and on the goods form. }
procedure ShowPaymentNote;
begin
  StatusBar1.Panels[3].Text := Data.Note;
  Goods.Show;
  Goods.ShowNote;
end;

{ The card terminal took the receipt's payment: the receipt is printed as paid by card and
  a new one begins. }
procedure CardPaymentDone;
var
  Paid: Double;
begin
  Paid := Data.Total;
  Goods.Show;
  if Goods.FinishReceipt then
    Data.SetNote('Paid by card: ' + FormatFloat('0.00', Paid));
  ShowTotal;
end;

procedure actGoodsExecute(Sender: TObject);
begin
  Goods.Show;
end;

procedure actGoodsBookExecute(Sender: TObject);
begin
  GoodsBook.Show;
end;

{ The receipts are the shop's records: nobody sees them without logging in (the first time,
  the cashier chooses a password). }
procedure actReceiptsExecute(Sender: TObject);
begin
  if Data.LogIn then
    Receipts.Show
  else
    Debug.Print('Login refused: the receipts stay closed');
end;

{ A new receipt: the open one is settled first, as the cashier chooses. }
procedure actReceiptExecute(Sender: TObject);
begin
  Goods.Show;
  if Data.SettleOpenReceipt('') then
    Goods.ClearReceipt;
  ShowTotal;
end;

procedure PreviewReport(const Title: String);
begin
  GoodsBook.Show;
  GoodsBook.dxComponentPrinter1Link1.ReportTitle.Text := Title;
  GoodsBook.dxComponentPrinter1.Preview(True);
end;

procedure actReportExecute(Sender: TObject);
begin
  { the clicked button is the sender; its description is the report file }
  Debug.Print('Report: ' + Sender.Description);
  PreviewReport(Sender.Caption);
end;

procedure actReportFolderExecute(Sender: TObject);
var
  Action: Integer;
  FileName: String;
begin
  ShowDlgReportDir(2, ReportsFolder, False, 'fr3', 'txt', Action, FileName);
  Debug.Print('Report folder: action ' + IntToStr(Action) + ', ' + FileName);
  if Action = 1 then
    PreviewReport(ExtractFileName(FileName));
end;

{ Exit closes the main form as its close box does, so that an open receipt is settled first. }
procedure actExitExecute(Sender: TObject);
begin
  Close;
end;

procedure mnuExitClick(Sender: TObject);
begin
  { never called: the menu item runs its action }
  ShowMessage('mnuExitClick');
end;

{ The shop closes only with its receipt settled: paid in cash or cancelled, as the cashier
  chooses; or it stays open. }
procedure FormCloseQuery(Sender: TObject; var CanClose: Boolean);
begin
  Debug.Print('Closing the shop: receipt total ' + FormatFloat('0.00', Data.Total));
  CanClose := Data.SettleOpenReceipt(' and the shop open');
  if not CanClose then
    Debug.Print('The shop stays open');
end;

procedure FormClose(Sender: TObject; var Action: TCloseAction);
begin
  Data.ReleasePrinter;
  Data.ReleaseDevices;
end;

procedure ClockTimer(Sender: TObject);
begin
  Ticks := Ticks + 1;
  StatusBar1.Panels[2].Text := FormatDateTime('hh:nn:ss', Now);
  ShowTotal;
  Debug.Print('Tick ' + IntToStr(Ticks) + ': receipt total ' + FormatFloat('0.00', Data.Total));
end;

begin
  { the main block runs before the data module's: the catalogue is there from FormCreate on }
  Ticks := 0;
  Debug.Print('Shop started');
end.
